// Process entry of the desktop application: reads the command line, lets the
// application delegate launch (files, configuration, SDK, the login screen
// at the root of the navigation), puts that navigation into the main window,
// and either hands over to the event loop or walks the demo.
//
//   qvclient_app [--user NAME] [--password TEXT] [--demo SCREENS_DIR]

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "app/main/demo_runner.h"
#include "app/main/main_window.h"
#include "app/platform/registry.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/yuv_gl_view.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {

// A desktop application is "in the background" while its window is hidden or
// minimised, not merely while another window has the focus: the live player
// must not close because the user clicked elsewhere.
void follow_life_cycle(QVAppDelegate& delegate) {
    auto previous = std::make_shared<Qt::ApplicationState>(Qt::ApplicationActive);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate, previous](Qt::ApplicationState state) {
                         const bool was_hidden = *previous == Qt::ApplicationHidden ||
                                                 *previous == Qt::ApplicationSuspended;
                         const bool hidden =
                             state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
                         if (hidden && !was_hidden) {
                             delegate.applicationWillResignActive();
                             delegate.applicationDidEnterBackground();
                         } else if (state == Qt::ApplicationActive && was_hidden) {
                             delegate.applicationWillEnterForeground();
                             delegate.applicationDidBecomeActive();
                         }
                         *previous = state;
                     });
}

}  // namespace

int main(int argc, char** argv) {
    qv::plat::YuvGlView::prepare_process();
    QApplication app(argc, argv);
    QApplication::setApplicationName("qvclient");
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption user({"u", "user"}, "The user's name to fill in.", "name");
    QCommandLineOption password("password", "The password the demo signs in with.", "text");
    QCommandLineOption demo("demo", "Walk the screens, saving one PNG per step.", "dir");
    parser.addOptions({user, password, demo});
    parser.process(app);

    auto& options = qv::app::launch_options();
    options.user = parser.value(user);
    options.password = parser.value(password);
    options.demo = parser.isSet(demo);
    options.screens_dir = parser.value(demo);

    QVAppDelegate delegate;
    qv::app::MainWindow window(delegate.didFinishLaunching());
    follow_life_cycle(delegate);
    // Alarm payloads of this user's session reach the delegate.
    qv::plat::RemoteNotifications notifications;
    QObject::connect(&notifications, &qv::plat::RemoteNotifications::received, &delegate,
                     &QVAppDelegate::didReceiveRemoteNotification);
    notifications.listen();
    window.show();
    if (!options.demo) {
        const int rc = QApplication::exec();
        delegate.applicationWillTerminate();
        return rc;
    }

    int failed = 0;
    QTimer::singleShot(0, [&] {
        failed = qv::app::run_demo(window, options.screens_dir);
        QApplication::quit();
    });
    QApplication::exec();
    delegate.applicationWillTerminate();
    return failed == 0 ? 0 : 1;
}
