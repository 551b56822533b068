/*
 * Screens shown one at a time in a QStackedWidget under a bar built here. push(), pop() and their
 * variants change stack_, then show_top() moves the page, hands focus on, refreshes the bar and
 * emits stackChanged(). The bar's buttons do not pop themselves: they call the top screen's
 * backRequested() or triggerRightBarButton().
 */
#include "app/platform/navigation_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/platform/cover_focus.h"
#include "app/platform/heap_release.h"
#include "app/platform/top_screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

NavigationController::NavigationController(Screen* root, QWidget* parent) : Screen(parent) {
    setObjectName("navigation_controller");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QWidget(this);
    bar_->setObjectName("nav_bar");
    bar_->setFixedHeight(44);
    bar_->setAutoFillBackground(true);
    auto* bar_layout = new QHBoxLayout(bar_);
    bar_layout->setContentsMargins(8, 0, 8, 0);
    back_ = new QPushButton(QStringLiteral("< 返回"), bar_);
    back_->setObjectName("nav_back");
    back_->setFlat(true);
    title_ = new QLabel(bar_);
    title_->setObjectName("nav_title");
    title_->setTextFormat(Qt::PlainText);  // outside text is never markup
    title_->setAlignment(Qt::AlignCenter);
    QFont f = title_->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    title_->setFont(f);
    right_ = new QPushButton(bar_);
    right_->setObjectName("nav_right");
    right_->setFlat(true);
    bar_layout->addWidget(back_);
    bar_layout->addWidget(title_, 1);
    bar_layout->addWidget(right_);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("nav_stack");
    layout->addWidget(bar_);
    layout->addWidget(pages_, 1);
    connect(back_, &QPushButton::clicked, this, [this] {
        if (Screen* s = top()) s->backRequested();
    });
    connect(right_, &QPushButton::clicked, this, [this] {
        if (Screen* s = top()) s->triggerRightBarButton();
    });
    if (root != nullptr) push(root, false);
}

void NavigationController::push(Screen* screen, bool /*animated*/) {
    assert_ui_thread("NavigationController::push");
    // Null, or a screen already on the stack, is ignored, so one screen never sits on it twice.
    if (screen == nullptr || stack_.contains(screen)) return;
    // Both are read before the stack changes: show_top() needs the old focus and the old top to
    // hand the keys on.
    const QPointer<QWidget> had_focus = window()->focusWidget();
    const QPointer<Screen> left = top();
    stack_.push_back(screen);
    pages_->addWidget(screen);
    // Any pushed screen's title or bar change refreshes the bar; update_bar() only reads the top,
    // so a lower screen's change leaves it as it was.
    connect(screen, &Screen::titleChanged, this, [this] { update_bar(); });
    connect(screen, &Screen::barChanged, this, [this] { update_bar(); });
    show_top(left, had_focus);
}

bool NavigationController::pop(bool animated) {
    assert_ui_thread("NavigationController::pop");
    if (stack_.size() < 2) {
        // With only the root left: dismissed when it leaves from its root and something presented
        // it, else nothing happens and false comes back.
        if (!leaves_from_root_ || presentingScreen() == nullptr) return false;
        dismiss(animated);
        return true;
    }
    Screen* leaving = stack_.back();
    stack_.pop_back();
    const QPointer<QWidget> had_focus = window()->focusWidget();
    // The control the screen shown again had when it was left.
    const QPointer<QWidget> left_at = stack_.back()->focusWidget();
    // The page below becomes current before the leaving one is removed, so the stack widget never
    // switches to some other page in between.
    pages_->setCurrentWidget(stack_.back());
    pages_->removeWidget(leaving);
    leaving->hide();
    // deleteLater() keeps it alive through show_top(), which still gets it as the screen left.
    leaving->deleteLater();
    // A player or a list that closed leaves its freed buffers in the heap.
    give_back_freed_heap_soon();
    show_top(leaving, had_focus, left_at);
    return true;
}

// pop() with two or more screens always pops, so this ends with the root alone.
void NavigationController::popToRoot(bool animated) {
    while (stack_.size() > 1) pop(animated);
}

// Pops until screen is on top; when it already is, nothing is popped and true comes back.
bool NavigationController::popTo(Screen* screen, bool animated) {
    if (!stack_.contains(screen)) return false;
    while (top() != screen) pop(animated);
    return true;
}

void NavigationController::show_top(QWidget* left, QWidget* had_focus, QWidget* left_at) {
    if (Screen* s = top()) {
        pages_->setCurrentWidget(s);
        // A new top takes the keys as a presented flow takes them when it
        // comes up, and one popped to gets them back where it was left: the
        // stack alone would hand them to a control of its own choosing, or
        // to the bar's 返回 (a Space pressed at once would press it).
        navigation_shows(s, left, bar_, had_focus, left_at);
    }
    update_bar();
    top_screen_may_have_changed(this);
    emit stackChanged();
}

void NavigationController::setBarVisible(bool visible) {
    bar_visible_ = visible;
    update_bar();
}

void NavigationController::setLeavesFromRoot(bool leaves) {
    leaves_from_root_ = leaves;
    update_bar();
}

void NavigationController::update_bar() {
    Screen* s = top();
    // Back shows above the root, or on the root too when leaving from it; the right button only
    // when the top gives a text.
    bar_->setVisible(bar_visible_ && s != nullptr && !s->navigationBarHidden());
    back_->setVisible((stack_.size() > 1 || leaves_from_root_) && s != nullptr &&
                      !s->hidesBackButton());
    title_->setText(s != nullptr ? s->title() : QString());
    const QString right = s != nullptr ? s->rightBarButtonText() : QString();
    right_->setText(right);
    right_->setVisible(!right.isEmpty());
}

void return_to_window_root(QWidget* w, bool animated) {
    assert_ui_thread("return_to_window_root");
    QWidget* host = cover_host(w);
    if (host == nullptr) return;
    while (Screen* over = topmost_presented(host)) over->dismiss(animated);
    if (auto* nav = qobject_cast<NavigationController*>(host)) nav->popToRoot(animated);
}

}  // namespace qv::plat
