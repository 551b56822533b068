// Process entry of the desktop application: reads the command line, lets the
// application delegate launch (files, configuration, SDK, the login screen
// at the root of the navigation), puts that navigation into the main window,
// and either hands over to the event loop or walks the demo.
//
//   qvclient_app [--user NAME] [--password TEXT]
//                [--demo SCREENS_DIR | --soak MINUTES [--live-only | --soak-walk PHASES]]
//
// --soak is scripts/soak --app's long run (app/main/soak_runner.h).

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "app/main/demo_runner.h"
#include "app/main/main_window.h"
#include "app/main/quit_on_signals.h"
#include "app/main/soak_runner.h"
#include "app/platform/heap_release.h"
#include "app/platform/registry.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/yuv_gl_view.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {

// What quitting gives background work that is still running (a platform
// call ends within its own time-outs, well inside this): its results may
// still be posted, and it must not outlive the session it uses.
constexpr std::chrono::seconds k_quit_wait{15};

}  // namespace

int main(int argc, char** argv) {
    qv::plat::keep_large_blocks_out_of_the_heap();
    qv::app::QuitOnSignals::keepSoundLibraryFromSignals();
    qv::plat::YuvGlView::prepare_process();
    QApplication app(argc, argv);
    QApplication::setApplicationName("qvclient");
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption user({"u", "user"}, "The user's name to fill in.", "name");
    QCommandLineOption password("password", "The password the demo signs in with.", "text");
    QCommandLineOption demo("demo", "Walk the screens, saving one PNG per step.", "dir");
    QCommandLineOption soak("soak", "Keep a live view open for the soak test.", "minutes");
    QCommandLineOption live_only(
        "live-only", "With --soak: keep the live view open the whole run, to measure it.");
    QCommandLineOption soak_walk(
        "soak-walk", "With --soak: walk these phases instead (idle:60,live:600,playback:600).",
        "phases");
    parser.addOptions({user, password, demo, soak, live_only, soak_walk});
    parser.process(app);

    auto& options = qv::app::launch_options();
    options.user = parser.value(user);
    options.password = parser.value(password);
    options.demo = parser.isSet(demo);
    options.screens_dir = parser.value(demo);

    QVAppDelegate delegate;
    qv::app::MainWindow window(delegate.didFinishLaunching());
    // SIGTERM and SIGINT close the window as the user would (before the
    // notification socket appears, which tells a watcher the process is up).
    qv::app::QuitOnSignals quit_on_signals([&window] {
        window.close();
        QApplication::quit();
    });
    // Alarm payloads of this user's session reach the delegate.
    qv::plat::RemoteNotifications notifications;
    delegate.receiveRemoteNotificationsFrom(notifications);
    notifications.listen_or_say_off();
    window.show();
    // Minimising or hiding the shown window is "background" on the desktop.
    delegate.followWindow(&window);
    // Quitting lets the background work end before the session it uses.
    auto terminate = [&delegate] {
        qv::app::wait_for_background_work(k_quit_wait);
        delegate.applicationWillTerminate();
    };
    if (parser.isSet(soak)) {
        int failed = 0;
        QTimer::singleShot(0, [&] {
            failed = parser.isSet(soak_walk)
                         ? qv::app::run_soak_walk(window, parser.value(soak_walk))
                         : qv::app::run_soak(window, parser.value(soak).toInt(),
                                             parser.isSet(live_only));
            QApplication::quit();
        });
        QApplication::exec();
        terminate();
        return failed;
    }
    if (!options.demo) {
        const int rc = QApplication::exec();
        terminate();
        return rc;
    }

    int failed = 0;
    QTimer::singleShot(0, [&] {
        failed = qv::app::run_demo(window, options.screens_dir);
        QApplication::quit();
    });
    QApplication::exec();
    terminate();
    return failed == 0 ? 0 : 1;
}
