#include "app/main/demo_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <cstdio>

#include "app/main/main_window.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"

namespace qv::app {
namespace {

// A step may wait this long for its screen (sign-in, a tree, a first frame)
// on a loaded machine before it counts as failed.
constexpr int k_step_timeout_ms = 60000;

bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets the window paint what the step left before it is grabbed.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int run_demo(MainWindow& window, const QString& screens_dir) {
    QDir().mkpath(screens_dir);
    wait_until([&] { return window.isVisible(); }, k_step_timeout_ms);
    settle();
    int failed = 0;
    for (const DemoStepEntry& s : demo_steps()) {
        DemoContext c;
        c.window = &window;
        c.nav = window.nav();
        c.output_dir = screens_dir;
        c.wait_until = [](std::function<bool()> pred, int timeout_ms) {
            return wait_until(pred, timeout_ms > 0 ? timeout_ms : k_step_timeout_ms);
        };
        const bool ok = s.step(c);
        settle();
        const QString file = QString("%1/%2-%3.png")
                                 .arg(screens_dir)
                                 .arg(s.order, 3, 10, QChar('0'))
                                 .arg(QString::fromStdString(s.name));
        const bool saved = window.grab().save(file);
        if (!ok || !saved) ++failed;
        std::printf("demo: %03d %-24s %s %s%s%s\n", s.order, s.name.c_str(),
                    ok ? "ok    " : "FAILED", saved ? qPrintable(file) : "(not saved)",
                    c.note.isEmpty() ? "" : " - ", qPrintable(c.note));
        std::fflush(stdout);
    }
    return failed;
}

}  // namespace qv::app

namespace {

// The first step of every walk: the login screen as the application opens.
const bool registered = [] {
    qv::app::register_demo_step(10, "login", [](qv::app::DemoContext& c) {
        const bool up =
            c.wait_until([&] { return c.nav->top() != nullptr && c.nav->top()->isVisible(); }, 0);
        c.note = c.nav->top() != nullptr ? c.nav->top()->objectName() : QString("no screen");
        return up;
    });
    return true;
}();

}  // namespace
