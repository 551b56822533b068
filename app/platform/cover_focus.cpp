#include "app/platform/cover_focus.h"

#include <QApplication>
#include <QEvent>
#include <QHideEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QTextEdit>
#include <QWidget>
#include <vector>

#include "app/platform/screen.h"
#include "app/platform/top_screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {
namespace {

// Whether a is drawn over b in their window: a child is drawn over its
// parent, and of two siblings the later one (raise() moves a widget to the
// end of its parent's children) over the earlier with all it holds.
bool stacked_above(const QWidget* a, const QWidget* b) {
    if (a == b || a->isAncestorOf(b)) return false;
    if (b->isAncestorOf(a)) return true;
    for (const QWidget* from_b = b; !from_b->isWindow(); from_b = from_b->parentWidget()) {
        const QWidget* common = from_b->parentWidget();
        if (common == nullptr) return false;
        if (!common->isAncestorOf(a)) continue;
        const QWidget* from_a = a;
        while (from_a->parentWidget() != common) from_a = from_a->parentWidget();
        const QObjectList& children = common->children();
        return children.indexOf(from_a) > children.indexOf(from_b);
    }
    return false;  // in another window
}

bool holds(const QWidget* outer, const QWidget* w) {
    return w != nullptr && (w == outer || outer->isAncestorOf(w));
}

// Whether Tab may land on w, as the window's own chain decides it: the
// widget (or the one it hands its focus to) takes focus by Tab, and both
// can be seen and used. A compound widget whose focus goes to a child of
// its own is passed over in the direction that would return to it.
bool takes_tab(QWidget* w, bool next, const QWidget* focus) {
    QWidget* proxy = w;
    while (proxy->focusProxy() != nullptr) proxy = proxy->focusProxy();
    if (!proxy->isEnabled() || (proxy->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
    if (proxy != w && (next ? proxy->isAncestorOf(w) : w->isAncestorOf(proxy))) return false;
    return proxy != focus && w->isVisible() && w->isEnabled();
}

// The next (or previous) widget inside cover that Tab lands on, walking
// the window's chain from start; null when there is none but start.
QWidget* next_inside(QWidget* cover, QWidget* start, bool next) {
    QWidget* focus = cover->window()->focusWidget();
    for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain();
         w != nullptr && w != start; w = next ? w->nextInFocusChain() : w->previousInFocusChain())
        if (holds(cover, w) && takes_tab(w, next, focus)) return w;
    return nullptr;
}

// Whether w takes typing: an editable text field.
bool takes_typing(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return false;
}

// The first field of screen in Tab order that can be seen and typed into,
// or null.
QWidget* first_field(QWidget* screen) {
    for (QWidget* w = screen->nextInFocusChain(); w != nullptr && w != screen;
         w = w->nextInFocusChain())
        if (holds(screen, w) && takes_typing(w) && takes_tab(w, true, nullptr)) return w;
    return nullptr;
}

// The covers that are up, in the order they came up, each with the widget
// the focus goes back to when it goes. UI thread only.
class CoverGuard : public QObject {
public:
    explicit CoverGuard(QObject* app) : QObject(app) {
        app->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { focusMoved(now); });
    }

    static CoverGuard& get() {
        if (!guard()) guard() = new CoverGuard(qApp);
        return *guard();
    }
    // Null before the first cover, and once the application is gone.
    static CoverGuard* existing() { return guard(); }

    void up(QWidget* cover, QWidget* had_focus) {
        Record* r = find(cover);
        if (r == nullptr) {
            covers_.push_back({cover, nullptr});
            r = &covers_.back();
        }
        if (had_focus != nullptr && !holds(cover, had_focus)) r->back = had_focus;
        if (!cover->isVisible()) return;
        if (!holds(cover, cover->window()->focusWidget())) enter(cover);
    }

    void down(QWidget* cover) {
        Record* r = find(cover);
        if (r == nullptr) return;
        const QPointer<QWidget> back = r->back;
        drop(cover);
        QWidget* window = cover->window();
        QWidget* focus = window->focusWidget();
        // The control the focus was taken from gets it back, wherever the
        // focus went meanwhile: a cover that came up while another still
        // lay over it was entered through that one, and left the focus
        // there.
        if (back && back->window() == window && back->isVisible() && back->isEnabled()) {
            // Under a cover still up, the keys stay on (or go to) that
            // one, which hands them back when it goes.
            if (QWidget* over = topmost(window, back)) {
                if (!holds(over, focus)) enter(over);
                return;
            }
            back->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Put elsewhere by the cover's own closing (a screen it opened):
        // it stays there.
        if (focus != nullptr && !holds(cover, focus) && focus->isVisible()) return;
        if (QWidget* top = topmost(window, nullptr)) {
            enter(top);
            return;
        }
        // The control went with its screen (the tab bar a sign-out took
        // away): the screen shown takes the keys on its first field, so what
        // the user types next goes somewhere. A navigation hides the screen
        // that leaves before it shows the next, and a cover that went with
        // the one leaving goes in between: the next is found once the swap
        // is over.
        post([host = QPointer<QWidget>(cover_host(cover))] {
            if (!host || !existing()) return;
            QWidget* focus = host->window()->focusWidget();
            if (focus != nullptr && focus->isVisible()) return;  // taken meanwhile
            Screen* shown = top_screen_of(host);
            if (shown == nullptr || !shown->isVisible() ||
                existing()->topmost(host->window(), shown) != nullptr)
                return;
            QWidget* field = first_field(shown);
            (field != nullptr ? field : shown)->setFocus(Qt::OtherFocusReason);
        });
    }

    // Also from the cover's destructor, which runs before its pointers
    // are cleared.
    void drop(const QWidget* cover) {
        // A cover that came up while the focus was in this one (an alert
        // shown before the busy shade under it went) kept a widget that
        // goes with this one: it returns the focus where this one would.
        if (const Record* going = find(cover))
            for (Record& r : covers_)
                if (r.cover != cover && holds(cover, r.back)) r.back = going->back;
        std::erase_if(covers_, [&](const Record& r) { return !r.cover || r.cover == cover; });
    }

    // shown now stands where the user looked in a navigation: the focus
    // goes back onto left_at, the control it was left on, or else onto its
    // first field (outside covers) or onto itself as when a cover comes up,
    // not onto whichever control Qt picks (a Space pressed at once would
    // press it). Inside a cover, when the focus is in that cover or
    // nowhere; outside covers, when it was (had_focus) on the screen that
    // left, on the bar, or nowhere, and no cover is up over shown.
    void shows(QWidget* shown, QWidget* left, QWidget* bar, QWidget* had_focus, QWidget* left_at) {
        if (!shown->isVisible()) return;
        QWidget* cover = nullptr;
        for (const Record& r : covers_)
            if (r.cover && r.cover->isVisible() && holds(r.cover, shown) &&
                (cover == nullptr || cover->isAncestorOf(r.cover)))
                cover = r.cover;
        if (cover != nullptr) {
            QWidget* focus = cover->window()->focusWidget();
            if (focus != nullptr && !holds(cover, focus)) return;
        } else {
            if (topmost(shown->window(), shown) != nullptr) return;
            // Elsewhere (a busy shade over the window, say) it stays: that
            // one gives it back when it goes.
            if (had_focus != nullptr && !(left != nullptr && holds(left, had_focus)) &&
                !holds(bar, had_focus))
                return;
        }
        if (left_at != nullptr && holds(shown, left_at) && left_at->isVisible() &&
            left_at->isEnabled() && (left_at->focusPolicy() & Qt::TabFocus) != 0) {
            left_at->setFocus(Qt::OtherFocusReason);
            return;
        }
        // On the window's own navigation a screen with a field to fill in
        // takes the keys there, so the user types at once; inside a cover
        // the cover's rule holds.
        if (cover == nullptr) {
            auto* screen = qobject_cast<Screen*>(shown);
            if (QWidget* field = first_field(screen ? shown_screen(screen) : shown)) {
                field->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        enter(shown);
    }

    bool isUp(const QWidget* cover) const {
        for (const Record& r : covers_)
            if (r.cover == cover) return cover->isVisible();
        return false;
    }

    // The cover the user sees on top of w: the topmost cover shown that
    // lies over w. With w null, the topmost of all in window.
    QWidget* topmost(const QWidget* window, const QWidget* w) const {
        QWidget* top = nullptr;
        for (const Record& r : covers_) {
            QWidget* c = r.cover;
            if (c == nullptr || !c->isVisible() || c->window() != window) continue;
            if (w != nullptr && (holds(c, w) || !stacked_above(c, w))) continue;
            if (top == nullptr || stacked_above(c, top)) top = c;
        }
        return top;
    }

    // The focus onto what the cover (or a screen inside it) shows: a
    // navigation's top screen, not one of its controls. A key pressed before
    // the user has chosen a control (Space, an arrow) does nothing, and the
    // first Tab goes to the first control of what is shown.
    static void enter(QWidget* cover) {
        QWidget* content = cover;
        if (auto* screen = qobject_cast<Screen*>(cover))
            if (Screen* shown = shown_screen(screen); holds(cover, shown)) content = shown;
        content->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A shortcut acts for the widget it belongs to: not while that one
        // is out of the user's sight under a cover.
        if (event->type() == QEvent::Shortcut && !covers_.empty())
            if (auto* shortcut = qobject_cast<QShortcut*>(watched))
                if (auto* owner = qobject_cast<QWidget*>(shortcut->parent()))
                    if (topmost(owner->window(), owner) != nullptr) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    struct Record {
        QPointer<QWidget> cover;
        QPointer<QWidget> back;
    };

    Record* find(const QWidget* cover) {
        for (Record& r : covers_)
            if (r.cover == cover) return &r;
        return nullptr;
    }

    void focusMoved(QWidget* now) {
        if (now == nullptr || covers_.empty() || redirecting_) return;
        QWidget* cover = topmost(now->window(), now);
        if (cover == nullptr) return;
        // It gets the focus back once nothing covers it.
        if (Record* r = find(cover)) r->back = now;
        redirecting_ = true;
        enter(cover);
        redirecting_ = false;
    }

    // A child of the application: it goes with it, and a new application
    // gets a new one.
    static QPointer<CoverGuard>& guard() {
        static QPointer<CoverGuard> g;
        return g;
    }

    std::vector<Record> covers_;
    bool redirecting_ = false;
};

}  // namespace

void cover_up(QWidget* cover, QWidget* had_focus) {
    assert_ui_thread("cover_up");
    if (cover != nullptr) CoverGuard::get().up(cover, had_focus);
}

void cover_down(QWidget* cover) {
    assert_ui_thread("cover_down");
    if (cover != nullptr) CoverGuard::get().down(cover);
}

void cover_gone(QWidget* cover) {
    if (CoverGuard* guard = CoverGuard::existing()) guard->drop(cover);
}

void navigation_shows(QWidget* shown, QWidget* left, QWidget* bar, QWidget* had_focus,
                      QWidget* left_at) {
    assert_ui_thread("navigation_shows");
    if (shown != nullptr && bar != nullptr)
        CoverGuard::get().shows(shown, left, bar, had_focus, left_at);
}

void cover_shown(QWidget* cover, const QShowEvent* event) {
    // Before the cover shows, the focus is still where the user left it.
    if (!event->spontaneous()) cover_up(cover, cover->window()->focusWidget());
}

void cover_hidden(QWidget* cover, const QHideEvent* event) {
    // Hidden itself, not with what holds it: the keys go back.
    if (!event->spontaneous() && cover->isHidden()) cover_down(cover);
}

std::optional<bool> focus_next_in_cover(QWidget* cover, bool next) {
    CoverGuard& guard = CoverGuard::get();
    if (!guard.isUp(cover)) return std::nullopt;
    QWidget* focus = cover->window()->focusWidget();
    QWidget* start = holds(cover, focus) ? focus : cover;
    if (QWidget* to = next_inside(cover, start, next))
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace qv::plat
