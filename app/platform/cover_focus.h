#pragma once
// Keys go only where the user looks. A screen presented over the window and
// a dimming overlay (an alert, a sheet, a busy shade, the picture viewer)
// take the pointer from what lies under them; the window's focus chain
// does not know about them, so Tab would walk on under such a cover (onto
// the tab bar, a search field, a list nobody sees) and Space would press a
// hidden button. While a cover is up:
//
//  - it holds the focus: when it comes up the focus moves onto what it
//    shows (itself, or the screen a presented navigation shows), unless it
//    is inside already, and the widget that had it is kept. No control of
//    it takes the focus unasked: a key pressed before the user chose one
//    (Space, an arrow) does nothing;
//  - Tab and Shift+Tab go round inside it (its focusNextPrevChild asks
//    focus_next_in_cover);
//  - a widget under it that is given the focus (a list that reloads, a
//    form that puts the cursor back) hands it on to the cover and is kept
//    instead, so it gets the focus once nothing covers it any more;
//  - a shortcut belonging to a widget under it does nothing;
//  - a screen that takes the place of another inside it (pushed in a
//    navigation it holds) takes the focus as the cover did; one popped to
//    gets it back on the control it had when it was left. The window's own
//    navigation does the same for the screens pushed and popped on it,
//    but enters a screen with a field to fill in on its first field;
//  - when it goes, the focus returns to the widget kept, wherever the
//    focus went meanwhile, when that one is still there to be seen (a cover
//    that goes while another that came up over it is still up hands that
//    one the widget it kept); where it is gone, to the first field of the
//    screen now shown, or onto that screen.
//
// A widget lies under a cover when the cover is stacked above it in the
// window (a later sibling of one of its ancestors, or a child drawn over
// it) and does not hold it. UI thread only, like the widgets.

#include <optional>

class QHideEvent;
class QShowEvent;
class QWidget;

namespace qv::plat {

// cover is shown (again); had_focus is the focus widget from before it
// showed, kept to return to. Calling it for a cover already up updates it.
void cover_up(QWidget* cover, QWidget* had_focus);
// cover was hidden or dismissed: it holds nothing any more, and the focus,
// when it was inside it (or nowhere), goes back to the widget kept.
void cover_down(QWidget* cover);
// cover is being destroyed: forgotten, without moving the focus.
void cover_gone(QWidget* cover);

// shown took the place of left (null: none) in a navigation whose bar is
// bar (a screen pushed or popped to); had_focus is the focus widget from
// before. The focus goes back to left_at, the control of shown the user
// left it on (a screen popped to shows as it was left), or else, inside a
// cover when the focus is in that cover or nowhere, onto shown itself as
// onto a cover that comes up; outside covers, when it was on left, on the
// bar (its 返回) or nowhere and no cover lies over shown, onto the first
// field of shown, or onto shown itself when it has none.
void navigation_shows(QWidget* shown, QWidget* left, QWidget* bar, QWidget* had_focus,
                      QWidget* left_at);

// For a widget that is a cover whenever it shows (a dimming overlay, the
// application's own alert), from its showEvent and hideEvent: up when it
// is shown, not when its window comes back; down when it is hidden itself,
// not with what holds it. Its destructor calls cover_gone and its
// focusNextPrevChild asks focus_next_in_cover.
void cover_shown(QWidget* cover, const QShowEvent* event);
void cover_hidden(QWidget* cover, const QHideEvent* event);

// Tab (next) or Shift+Tab inside cover: the focus goes to its next control
// that takes Tab, round to its first; true once handled. No value when
// cover is not up, so that the caller does what it does otherwise.
std::optional<bool> focus_next_in_cover(QWidget* cover, bool next);

}  // namespace qv::plat
