#pragma once
// The phone's navigation stack: a bar (back button, title, right button) over
// the top screen. Pushed screens belong to the controller until popped.

#include <QList>

#include "app/platform/screen.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qv::plat {

class NavigationController : public Screen {
    Q_OBJECT
public:
    explicit NavigationController(Screen* root, QWidget* parent = nullptr);

    void push(Screen* screen, bool animated = true);
    // Pops the top screen (never the root) and returns whether it did. A
    // navigation that leaves from its root is dismissed instead of popping
    // its root.
    bool pop(bool animated = true);
    void popToRoot(bool animated = true);
    // Pops down to screen (kept on top); false when it is not on the stack.
    bool popTo(Screen* screen, bool animated = true);

    QList<Screen*> stack() const { return stack_; }
    Screen* top() const { return stack_.isEmpty() ? nullptr : stack_.back(); }
    Screen* root() const { return stack_.isEmpty() ? nullptr : stack_.front(); }
    // The first screen on the stack of type T, or null.
    template <class T>
    T* find() const {
        for (Screen* s : stack_)
            if (auto* t = qobject_cast<T*>(s)) return t;
        return nullptr;
    }
    void setBarVisible(bool visible);
    // Presented over a screen that has no navigation of its own: the root
    // gets the back button as well, and going back from it dismisses this
    // navigation, which shows the screen under it again.
    void setLeavesFromRoot(bool leaves);

signals:
    void stackChanged();

private:
    // left: the screen the new top took the place of; had_focus: the focus
    // widget before the change; left_at: the control the new top had when
    // it was left (a pop).
    void show_top(QWidget* left = nullptr, QWidget* had_focus = nullptr,
                  QWidget* left_at = nullptr);
    void update_bar();

    QList<Screen*> stack_;
    QStackedWidget* pages_;
    QWidget* bar_;
    QPushButton* back_;
    QLabel* title_;
    QPushButton* right_;
    bool bar_visible_ = true;
    bool leaves_from_root_ = false;
};

// The navigation of the window holding w (its outermost screen) back at its
// root with nothing presented over it, whichever screen asks: where the
// user stands once the session has ended. The presented screens are
// dismissed first, the topmost first, so none outlives what it was shown
// over.
void return_to_window_root(QWidget* w, bool animated = true);

}  // namespace qv::plat
