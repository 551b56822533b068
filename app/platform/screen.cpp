#include "app/platform/screen.h"

#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>

#include "app/platform/cover_focus.h"
#include "app/platform/heap_release.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/top_screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

Screen::Screen(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

Screen::~Screen() {
    cover_gone(this);
    if (presented_) delete presented_.data();
    // Presented and gone without a dismissal (its presenter went): what it
    // covered is uncovered once it is gone.
    if (presenting_ != nullptr)
        if (QWidget* host = parentWidget())
            QMetaObject::invokeMethod(
                host, [host] { leaveWhereUncovered(host); }, Qt::QueuedConnection);
}

void Screen::setTitle(const QString& title) {
    assert_ui_thread("Screen::setTitle");
    title_ = title;
    emit titleChanged();
}

void Screen::setNavigationBarHidden(bool hidden) {
    nav_bar_hidden_ = hidden;
    emit barChanged();
}

void Screen::setHidesBackButton(bool hides) {
    hides_back_ = hides;
    emit barChanged();
}

void Screen::setRightBarButton(const QString& text, std::function<void()> on_click) {
    right_text_ = text;
    right_action_ = std::move(on_click);
    emit barChanged();
}

void Screen::triggerRightBarButton() {
    if (right_action_) right_action_();
}

NavigationController* Screen::navigationController() const {
    for (QWidget* p = parentWidget(); p != nullptr; p = p->parentWidget())
        if (auto* nav = qobject_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

QWidget* cover_host(QWidget* w) {
    QWidget* host = nullptr;
    for (QWidget* p = w; p != nullptr; p = p->parentWidget())
        if (qobject_cast<Screen*>(p) != nullptr) host = p;
    return host != nullptr ? host : (w != nullptr ? w->window() : nullptr);
}

void Screen::present(Screen* screen, bool /*animated*/) {
    assert_ui_thread("Screen::present");
    if (screen == nullptr) return;
    if (presented_) presented_->dismiss();
    QWidget* host = cover_host(this);
    // Where the keys went before: they go there again once it is dismissed.
    QWidget* had_focus = host->window()->focusWidget();
    presented_ = screen;
    screen->presenting_ = this;
    screen->setParent(host);
    screen->setGeometry(host->rect());
    host->installEventFilter(screen);
    screen->show();
    screen->raise();
    cover_up(screen, had_focus);
    top_screen_may_have_changed(this);
}

void Screen::dismiss(bool /*animated*/) {
    assert_ui_thread("Screen::dismiss");
    // What this screen presented; else the screen itself or the nearest
    // screen holding it that was presented (a screen inside a presented
    // navigation closes that navigation).
    Screen* target = presented_.data();
    for (QWidget* w = this; target == nullptr && w != nullptr; w = w->parentWidget())
        if (auto* s = qobject_cast<Screen*>(w); s != nullptr && s->presenting_ != nullptr)
            target = s;
    if (target == nullptr) return;  // neither presented nor presenting
    Screen* presenter = target->presenting_;
    // The keys go back under it before it hides, so that they return where
    // they were rather than to whatever follows it in the window.
    cover_down(target);
    target->hide();
    presenter->presented_ = nullptr;
    target->presenting_ = nullptr;
    target->deleteLater();
    give_back_freed_heap_soon();
    leaveWhereUncovered(target->parentWidget());
    top_screen_may_have_changed(presenter);
}

void Screen::leaveWhereUncovered(QWidget* host) {
    if (host == nullptr) return;
    QList<QPointer<Screen>> waiting;
    for (Screen* s : host->findChildren<Screen*>())
        if (s->leave_when_on_top_) waiting.append(s);
    for (const QPointer<Screen>& s : waiting)
        if (s) s->leaveWhenOnTop();
}

bool Screen::eventFilter(QObject* watched, QEvent* event) {
    // A presented screen follows the size of what it covers.
    if (presenting_ && event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool Screen::focusNextPrevChild(bool next) {
    // Presented, it keeps Tab inside what the user sees.
    if (const std::optional<bool> handled = focus_next_in_cover(this, next)) return *handled;
    return QWidget::focusNextPrevChild(next);
}

void Screen::backRequested() {
    if (auto* nav = navigationController()) nav->pop();
}

void Screen::leaveWhenOnTop() {
    leave_when_on_top_ = true;
    NavigationController* nav = navigationController();
    // A form presented over it keeps its place and shows its outcome; its
    // dismissal asks again.
    if (nav != nullptr && nav->top() == this && !presented_over(this)) nav->pop(true);
}

void Screen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || appeared_) return;
    if (!loaded_) {
        loaded_ = true;
        viewDidLoad();
    }
    appeared_ = true;
    // The session state learns of the new top screen before its own
    // appearance runs.
    top_screen_may_have_changed(this);
    viewWillAppear();
    viewDidAppear();
    if (leave_when_on_top_) leaveWhenOnTop();
}

void Screen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || !appeared_) return;
    appeared_ = false;
    viewWillDisappear();
    viewDidDisappear();
    top_screen_may_have_changed(this);
}

}  // namespace qv::plat
