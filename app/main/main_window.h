#pragma once
// The desktop window holding the phone's navigation: the root navigation
// stack (login, then the tab bar, then pushed screens) as its centre, and a
// menu with the registered actions.

#include <QMainWindow>

namespace qv::plat {
class NavigationController;
class Screen;
}  // namespace qv::plat

namespace qv::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(qv::plat::NavigationController* nav);
    qv::plat::NavigationController* nav() const { return nav_; }

private:
    // A menu entry's screen, where the user sees it.
    void open(qv::plat::Screen* screen, bool modal);

    qv::plat::NavigationController* nav_;
};

}  // namespace qv::app
