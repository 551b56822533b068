#pragma once
// Whether the user can read all of a word-wrapped label, and whether a
// widget lies within its window: what a screen test asks of an alert whose
// text may be long.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace qv::test {

// Every line of the label is laid out at the width it was given, and can be
// seen: at once, or by scrolling the area that holds it to its end (which
// this does), as `scrolls` expects.
inline ::testing::AssertionResult shows_whole_text(QLabel* label, bool scrolls) {
    if (label == nullptr) return ::testing::AssertionFailure() << "no label";
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height())
        return ::testing::AssertionFailure() << "laid out " << label->height() << " px high of the "
                                             << needed << " px its text needs";
    QScrollArea* scroll = nullptr;
    for (QWidget* w = label->parentWidget(); w != nullptr && scroll == nullptr;
         w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    QScrollBar* bar = scroll != nullptr ? scroll->verticalScrollBar() : nullptr;
    const bool scrollable = bar != nullptr && bar->maximum() > 0;
    if (scrollable != scrolls)
        return ::testing::AssertionFailure() << (scrollable ? "it scrolls" : "it does not scroll");
    if (scrollable) bar->setValue(bar->maximum());
    const QRect seen = label->visibleRegion().boundingRect();
    if (seen.bottom() != label->rect().bottom())
        return ::testing::AssertionFailure() << "its last line cannot be seen";
    if (!scrollable && seen.top() != 0)
        return ::testing::AssertionFailure() << "its first line is cut";
    return ::testing::AssertionSuccess();
}

// The widget lies wholly within the window that holds it.
inline ::testing::AssertionResult lies_within_window(QWidget* w) {
    if (w == nullptr) return ::testing::AssertionFailure() << "no widget";
    QWidget* window = w->window();
    const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
    if (window->rect().contains(at)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << w->objectName().toStdString() << " at (" << at.x() << ", " << at.y() << ") "
           << at.width() << "x" << at.height() << " runs off its " << window->width() << "x"
           << window->height() << " window";
}

}  // namespace qv::test
