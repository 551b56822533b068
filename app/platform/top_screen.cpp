#include "app/platform/top_screen.h"

#include <QPointer>

#include "app/platform/navigation_controller.h"
#include "app/platform/screen.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {
namespace {

// UI thread only, like the screens themselves.
struct TopScreenState {
    std::function<void(Screen*)> listener;
    QPointer<Screen> last;
};

TopScreenState& state() {
    static TopScreenState s;
    return s;
}

// A screen presented and not yet dismissed (dismissing hides it first).
bool covers(const Screen* s) {
    return s != nullptr && s->presentingScreen() != nullptr && !s->isHidden();
}

// Follows what s shows on top of itself down to a screen that shows no
// other screen.
Screen* innermost(Screen* s) {
    while (s != nullptr) {
        Screen* next = nullptr;
        if (Screen* p = s->presentedScreen(); covers(p))
            next = p;
        else if (auto* nav = qobject_cast<NavigationController*>(s))
            next = nav->top();
        else if (auto* tabs = qobject_cast<TabBarController*>(s))
            next = tabs->selectedScreen();
        if (next == nullptr || next == s) return s;
        s = next;
    }
    return nullptr;
}

}  // namespace

Screen* shown_screen(Screen* s) {
    return innermost(s);
}

Screen* topmost_presented(QWidget* w) {
    QWidget* host = cover_host(w);
    if (qobject_cast<Screen*>(host) == nullptr) return nullptr;
    // Presented screens lie on the outermost screen, whichever screen
    // presented them; the one raised last is above the others.
    const QObjectList& children = host->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (auto* s = qobject_cast<Screen*>(*it); covers(s)) return s;
    return nullptr;
}

bool presented_over(const Screen* s) {
    if (s == nullptr) return false;
    QWidget* host = cover_host(const_cast<Screen*>(s));
    if (host == nullptr) return false;
    // The child of the host that holds s: its own content, or the presented
    // screen s lies in. Whatever was raised after it lies over s.
    const QObject* branch = nullptr;
    for (const QWidget* w = s; w != nullptr && w != host; w = w->parentWidget()) branch = w;
    bool above = branch == nullptr;
    for (const QObject* child : host->children()) {
        if (child == branch)
            above = true;
        else if (above && covers(qobject_cast<const Screen*>(child)))
            return true;
    }
    return false;
}

Screen* top_screen_of(QWidget* w) {
    auto* root = qobject_cast<Screen*>(cover_host(w));
    if (root == nullptr) return nullptr;
    Screen* presented = topmost_presented(root);
    return innermost(presented != nullptr ? presented : root);
}

void set_top_screen_listener(std::function<void(Screen*)> listener) {
    assert_ui_thread("set_top_screen_listener");
    state().listener = std::move(listener);
    state().last = nullptr;
}

void top_screen_may_have_changed(QWidget* w) {
    assert_ui_thread("top_screen_may_have_changed");
    TopScreenState& s = state();
    if (!s.listener || w == nullptr) return;
    // Screens being put together outside a shown window (a tab bar before
    // it is pushed) are nothing the user sees; showing the window works it
    // out again.
    if (!w->window()->isVisible()) return;
    Screen* top = top_screen_of(w);
    if (top == nullptr || top == s.last.data()) return;
    s.last = top;
    // A copy: the listener may replace itself.
    auto listener = s.listener;
    listener(top);
}

}  // namespace qv::plat
