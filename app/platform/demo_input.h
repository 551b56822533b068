#pragma once
// How the demo walk works the window as a user does: keys typed into a
// field, a mouse click on a button or a tab. Each goes through the widget's
// own event handling, so what a user could not do (a hidden or disabled
// control) fails here too.

#include <QString>

class QAbstractButton;
class QLineEdit;
class QTabBar;

namespace qv::plat {

// Replaces the field's text key by key (Ctrl+A, then one key a character);
// true when the field then holds text.
bool type_text(QLineEdit* field, const QString& text);
// A left click at the button's centre; false when the button is missing,
// hidden or disabled.
bool click_button(QAbstractButton* button);
// A left click on the tab at index; false when the bar is missing or hidden,
// or the tab is out of range or disabled.
bool click_tab(QTabBar* bar, int index);

}  // namespace qv::plat
