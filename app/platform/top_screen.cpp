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

Screen* top_screen_of(QWidget* w) {
    QWidget* host = cover_host(w);
    auto* root = qobject_cast<Screen*>(host);
    if (root == nullptr) return nullptr;
    // Presented screens lie on the outermost screen, whichever screen
    // presented them; the one raised last is above the others.
    const QObjectList& children = root->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (auto* s = qobject_cast<Screen*>(*it); covers(s)) return innermost(s);
    return innermost(root);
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
