#include "app/main/main_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/toast.h"
#include "app/platform/top_screen.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {

MainWindow::MainWindow(qv::plat::NavigationController* nav) : nav_(nav) {
    setObjectName("main_window");
    setWindowTitle(QStringLiteral("QV监控"));
    setCentralWidget(nav_);
    // A phone-like shape that the user may resize freely.
    resize(540, 900);
    setMinimumSize(360, 560);
    qv::plat::set_toast_window(this);

    const auto actions = entries(EntryKind::Action);
    if (!actions.empty()) {
        QMenu* menu = menuBar()->addMenu(QStringLiteral("功能"));
        for (const Entry& e : actions) {
            QAction* a = menu->addAction(e.title);
            a->setObjectName(e.object_name);
            // Screens of the session wait for a sign-in: the action follows
            // the session object's state as it changes (on the UI thread,
            // whichever thread changed it), so a shortcut or a menu left
            // open never reaches a screen without its session.
            if (e.needs_session) {
                QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
                QVSession* session = d != nullptr ? &d->session() : nullptr;
                a->setEnabled(session != nullptr && session->signedIn());
                if (session != nullptr)
                    connect(session, &QVSession::stateChanged, a,
                            [a, session] { a->setEnabled(session->signedIn()); });
            }
            connect(a, &QAction::triggered, this, [this, e] {
                if (!e.make) return;
                if (qv::plat::Screen* screen = e.make()) open(screen, e.modal);
            });
        }
    }
}

void MainWindow::open(qv::plat::Screen* screen, bool modal) {
    // Over a form presented in the window the screen opens above the form,
    // where the user sees it; the form stays as it was (nothing typed into
    // it is lost) and going back shows it again.
    qv::plat::Screen* over = qv::plat::topmost_presented(nav_);
    if (modal) {
        (over != nullptr ? over : nav_->top())->present(screen);
        return;
    }
    if (over == nullptr) {
        nav_->push(screen);
        return;
    }
    if (auto* nav = qobject_cast<qv::plat::NavigationController*>(over)) {
        nav->push(screen);
        return;
    }
    auto* own = new qv::plat::NavigationController(screen);
    own->setLeavesFromRoot(true);
    over->present(own);
}

}  // namespace qv::app
