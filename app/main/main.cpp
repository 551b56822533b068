// Process entry of the desktop application: reads the command line, makes
// the main window with the login screen at the root of its navigation, and
// either hands over to the event loop or walks the demo.
//
//   qvclient_app [--user NAME] [--password TEXT] [--demo SCREENS_DIR]

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "app/main/demo_runner.h"
#include "app/main/main_window.h"
#include "app/main/placeholder_login.h"
#include "app/platform/registry.h"

int main(int argc, char** argv) {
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

    auto make_login = qv::app::login_screen_factory();
    qv::plat::Screen* login = make_login ? make_login() : new qv::app::PlaceholderLogin;
    qv::app::MainWindow window(login);
    window.show();
    if (!options.demo) return QApplication::exec();

    int failed = 0;
    QTimer::singleShot(0, [&] {
        failed = qv::app::run_demo(window, options.screens_dir);
        QApplication::quit();
    });
    QApplication::exec();
    return failed == 0 ? 0 : 1;
}
