/*
 * Drives widgets as a user would, by sending key presses and left clicks straight to the target
 * widget; each call refuses a missing, hidden or disabled target and reports whether the widget
 * ended as asked.
 */
#include "app/platform/demo_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>

namespace qv::plat {
namespace {

void send_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void send_click(QWidget* target, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The release reports no buttons still held, since the left one was just let go.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

}  // namespace

bool type_text(QLineEdit* field, const QString& text) {
    if (field == nullptr || !field->isVisible() || !field->isEnabled()) return false;
    field->setFocus(Qt::OtherFocusReason);
    // Ctrl+A selects the old text so the first character typed replaces it; an empty text has no
    // character to do that, so Delete clears the selection.
    send_key(field, Qt::Key_A, Qt::ControlModifier, QString());
    if (text.isEmpty()) send_key(field, Qt::Key_Delete, Qt::NoModifier, QString());
    for (const QChar ch : text) {
        // Letters and digits carry their key's code, as a keyboard sends them.
        const QChar upper = ch.toUpper();
        // For example 'a' becomes 'A', code 0x41, which equals Qt::Key_A; a character outside
        // ASCII gets Key_unknown and reaches the field through the event's text alone.
        const int key = upper.unicode() < 0x80 ? upper.unicode() : Qt::Key_unknown;
        send_key(field, key, Qt::NoModifier, QString(ch));
    }
    // False when the field kept something other than what was typed, such as a length limit
    // cutting it short.
    return field->text() == text;
}

bool click_button(QAbstractButton* button) {
    if (button == nullptr || !button->isVisible() || !button->isEnabled()) return false;
    send_click(button, button->rect().center());
    return true;
}

bool click_tab(QTabBar* bar, int index) {
    if (bar == nullptr || !bar->isVisible() || index < 0 || index >= bar->count() ||
        !bar->isTabEnabled(index))
        return false;
    send_click(bar, bar->tabRect(index).center());
    // Counts only when the bar actually switched to that tab.
    return bar->currentIndex() == index;
}

}  // namespace qv::plat
