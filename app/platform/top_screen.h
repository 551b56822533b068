#pragma once
// The screen the user sees on top of the window, worked out in one place
// from how the window's screens are stacked, so that no screen has to
// remember to announce itself when it appears:
//
//   the outermost screen of the window
//     a screen presented over it (the last one raised), else
//     a navigation's top screen, else
//     a tab bar's selected screen
//   ... down to a screen that holds none of these.
//
// The navigation, the tab bar and presentation report every change of the
// stacking (push, pop, present, dismiss, a tab selected) and every screen
// its appearance, so the one listener (the application's session state)
// learns the new top screen before that screen's own appearance runs. A
// tab's screen is the top while its tab is selected; whoever asks decides
// whether it stands for the tab bar that holds it.

#include <functional>

class QWidget;

namespace qv::plat {

class Screen;

// The top screen of the window that holds w, or null when w is in no screen.
Screen* top_screen_of(QWidget* w);

// What s shows the user of itself: the screen it presents, the top of a
// navigation, the selected tab, followed down to a screen that holds none
// of these.
Screen* shown_screen(Screen* s);

// The screen presented last over the window that holds w and still there,
// or null when nothing is presented.
Screen* topmost_presented(QWidget* w);

// Whether a screen presented later than the one holding s lies over s: the
// user cannot see s while it does.
bool presented_over(const Screen* s);

// Called on the UI thread with the new top screen whenever it changes. One
// listener; an empty function removes it.
void set_top_screen_listener(std::function<void(Screen*)> listener);

// The stacking of the window holding w may have changed: works out the top
// screen again and tells the listener when it differs from the last one.
// Nothing happens while that window is not shown.
void top_screen_may_have_changed(QWidget* w);

}  // namespace qv::plat
