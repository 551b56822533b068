#include "app/main/soak_runner.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/live/player/PaintingView.h"
#include "app/main/main_window.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"

namespace qv::app {
namespace {

using qv::player::PaintingView;

// The live view stays open this long between two visits to the recordings
// and the alarms: "every few minutes".
constexpr qint64 k_live_hold_ms = 150'000;
// A remote playback plays this long before the walk goes on.
constexpr qint64 k_playback_hold_ms = 30'000;
// The alarm list stays up this long after it loaded.
constexpr qint64 k_alarm_hold_ms = 10'000;
// A view that draws 25 pictures a second and has drawn none for this long
// has stopped, however busy the machine.
constexpr qint64 k_picture_stall_ms = 15'000;
// A step may wait this long for its screen (a first frame, a search) on a
// loaded machine before it counts as failed, as in the demo walk.
constexpr int k_step_timeout_ms = 60'000;
// One report line this often; the script folds them into its minute lines.
constexpr qint64 k_report_period_ms = 10'000;
// The UI thread's heartbeat: the largest gap between two of its ticks is
// how long the window did not answer.
constexpr int k_tick_ms = 50;
// The walk goes on this long past its minutes, so that the script's last
// minute line is taken while the live view still plays.
constexpr qint64 k_last_line_margin_ms = 20'000;
// Bound of the events processed in one slice of a wait.
constexpr int k_slice_ms = 20;

class soak_t {
public:
    soak_t(MainWindow& window, bool live_only) : window_(window), live_only_(live_only) {
        tick_clock_.start();
        run_clock_.start();
        report_clock_.start();
        ticker_.setInterval(k_tick_ms);
        QObject::connect(&ticker_, &QTimer::timeout,
                         [this] { max_gap_ms_ = std::max(max_gap_ms_, tick_clock_.restart()); });
        ticker_.start();
    }

    // The phases of a measuring walk, in order ("idle:60,live:600"): idle
    // waits at the device tree in the application's own event loop with
    // nothing of this runner ticking, so its CPU figure is the tree's own;
    // live and playback hold their view as the long run does.
    int run_walk(const QString& walk) {
        if (!step("login") || !step("sign-in")) return 1;
        report("signed-in");
        for (const QString& phase : walk.split(',', Qt::SkipEmptyParts)) {
            const QString what = phase.section(':', 0, 0);
            bool ok = false;
            const qint64 ms = phase.section(':', 1, 1).toLongLong(&ok) * 1000;
            if (!ok || ms <= 0) {
                fail("walk: no seconds in " + phase);
                break;
            }
            back_to_main();
            if (what == "idle") {
                idle(ms);
            } else if (what == "live") {
                if (!open_live()) break;
                hold("live", ms, true);
            } else if (what == "playback") {
                if (!recorded_) {
                    fail("walk: a playback needs a live view before it");
                    break;
                }
                // Opened again every k_playback_hold_ms, as the long run
                // does: a recording plays to its end.
                QElapsedTimer played;
                played.start();
                while (!failed_ && played.elapsed() < ms) {
                    back_to_main();
                    if (!open_playback()) break;
                    hold("playback", std::min(k_playback_hold_ms, ms - played.elapsed()), true);
                }
            } else {
                fail("walk: no phase named " + what);
            }
            if (failed_) break;
        }
        back_to_main();
        report("end");
        return failed_ ? 1 : 0;
    }

    int run(int minutes) {
        const qint64 end_ms = static_cast<qint64>(minutes) * 60'000 + k_last_line_margin_ms;
        if (!step("login") || !step("sign-in")) return 1;
        // The start-up's figures (sign-in, the first tree) stay apart.
        report("signed-in");
        while (!failed_ && run_clock_.elapsed() < end_ms) {
            back_to_main();
            if (!open_live()) break;
            const qint64 left_ms = end_ms - run_clock_.elapsed();
            hold("live", live_only_ ? left_ms : std::min(k_live_hold_ms, left_ms), true);
            if (failed_ || run_clock_.elapsed() >= end_ms) break;
            back_to_main();
            if (!open_playback()) break;
            hold("playback", k_playback_hold_ms, true);
            if (failed_) break;
            if (!step("alarm-list")) break;
            hold("alarms", k_alarm_hold_ms, false);
        }
        back_to_main();
        report("end");
        return failed_ ? 1 : 0;
    }

private:
    // Opens the live view. The record list opens on the local recordings:
    // the first live view records a few seconds of its own, as the demo walk
    // does.
    bool open_live() {
        if (!step("live-player")) return false;
        if (!recorded_) recorded_ = step("live-player-recording");
        return recorded_;
    }

    // Opens a recorded video from the platform's record list.
    bool open_playback() {
        return step("record-list") && step("record-search-form") && step("record-results") &&
               step("remote-playback");
    }

    bool wait_until(const std::function<bool()>& pred, qint64 timeout_ms) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (failed_ || t.elapsed() > timeout_ms) return false;
            slice();
        }
        return true;
    }

    void slice() {
        // Told to quit (a signal closes the window): the walk ends here.
        if (!window_.isVisible()) fail("the window was closed");
        QCoreApplication::processEvents(QEventLoop::AllEvents, k_slice_ms);
        // The walk runs inside one event-loop callback, where the screens it
        // closed (deleteLater) would otherwise wait for its end: they go as
        // they would in the application's own loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
        if (report_clock_.elapsed() >= k_report_period_ms) report(screen_);
    }

    // Runs the demo walk's step of that name.
    bool step(const char* name) {
        for (const DemoStepEntry& s : demo_steps()) {
            if (s.name != name) continue;
            DemoContext c;
            c.window = &window_;
            c.nav = window_.nav();
            c.wait_until = [this](std::function<bool()> pred, int timeout_ms) {
                return wait_until(pred, timeout_ms > 0 ? timeout_ms : k_step_timeout_ms);
            };
            screen_ = name;
            if (s.step(c)) return true;
            return fail(QString("step %1: %2").arg(name, c.note));
        }
        return fail(QString("no step named %1").arg(name));
    }

    // The window left alone for duration_ms: no heartbeat, no slices.
    void idle(qint64 duration_ms) {
        screen_ = "idle";
        report(screen_);
        ticker_.stop();
        QEventLoop loop;
        QTimer::singleShot(duration_ms, &loop, &QEventLoop::quit);
        loop.exec();
        ticker_.start();
        tick_clock_.restart();
        report(screen_);
    }

    // Stays on the screen on top for duration_ms; a view that must play
    // fails the run when its pictures stop.
    void hold(const char* what, qint64 duration_ms, bool must_play) {
        screen_ = what;
        QPointer<PaintingView> view = top_view();
        int seen = view ? view->pictures() : 0;
        QElapsedTimer held, since_picture;
        held.start();
        since_picture.start();
        while (!failed_ && held.elapsed() < duration_ms) {
            slice();
            PaintingView* now = top_view();
            if (now != view) {
                view = now;
                seen = view ? view->pictures() : 0;
                since_picture.restart();
            } else if (view && view->pictures() != seen) {
                pictures_ += view->pictures() - seen;
                seen = view->pictures();
                since_picture.restart();
            }
            if (must_play && since_picture.elapsed() > k_picture_stall_ms) {
                fail(QString("%1: no picture for %2 s").arg(what).arg(k_picture_stall_ms / 1000));
                return;
            }
        }
    }

    PaintingView* top_view() const {
        auto* nav = window_.nav();
        return nav && nav->top() ? nav->top()->findChild<PaintingView*>() : nullptr;
    }

    // Back to the screen the walk opens its own screens from; waits until
    // the views it left are gone, so the next screen starts alone.
    void back_to_main() {
        auto* nav = window_.nav();
        QPointer<PaintingView> left = top_view();
        while (nav && nav->stack().size() > 2) nav->pop(false);
        wait_until([&] { return left.isNull(); }, k_step_timeout_ms);
    }

    bool fail(const QString& why) {
        if (failed_) return false;
        failed_ = true;
        std::printf("soak-app: FAILED %s\n", qPrintable(why));
        std::fflush(stdout);
        return false;
    }

    void report(const char* screen) {
        // What the heap holds for the application (in use) and what malloc
        // keeps free inside it: a growing "in use" is memory held, a growing
        // free part beside a flat "in use" is fragmentation.
        const struct mallinfo2 heap = mallinfo2();
        std::printf(
            "soak-app: t=%lld screen=%s pictures=%lld ui_gap_ms=%lld heap_used_kib=%zu "
            "heap_free_kib=%zu\n",
            static_cast<long long>(run_clock_.elapsed() / 1000), screen,
            static_cast<long long>(pictures_), static_cast<long long>(max_gap_ms_),
            (heap.uordblks + heap.hblkhd) / 1024, heap.fordblks / 1024);
        std::fflush(stdout);
        pictures_ = 0;
        max_gap_ms_ = 0;
        report_clock_.restart();
    }

    MainWindow& window_;
    QTimer ticker_;
    QElapsedTimer tick_clock_, run_clock_, report_clock_;
    qint64 max_gap_ms_ = 0;
    qint64 pictures_ = 0;
    const char* screen_ = "start";
    bool failed_ = false;
    bool recorded_ = false;
    const bool live_only_;
};

}  // namespace

int run_soak(MainWindow& window, int minutes, bool live_only) {
    soak_t soak(window, live_only);
    return soak.run(minutes);
}

int run_soak_walk(MainWindow& window, const QString& walk) {
    soak_t soak(window, false);
    return soak.run_walk(walk);
}

}  // namespace qv::app
