// The UI thread hand-over, timers on the virtual clock, the time-out race,
// the busy cover's holds and the background runners.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "app/platform/background.h"
#include "app/platform/busy_cover.h"
#include "app/platform/timeout_race.h"
#include "app/platform/timer.h"
#include "app/platform/ui_thread.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using namespace std::chrono_literals;
using qv::test::ScreenFixture;

class Timing : public ScreenFixture {};

TEST_F(Timing, TimersFireInTimeOrderAndRepeatUntilStopped) {
    auto& clock = this->clock();
    std::vector<std::string> fired;
    qv::plat::Timer five, one, half;
    five.start(5000ms, false, [&] { fired.push_back("5s"); });
    one.start(1000ms, true, [&] { fired.push_back("1s"); });
    half.start(500ms, false, [&] { fired.push_back("0.5s"); });
    clock.advance(3000ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"0.5s", "1s", "1s", "1s"}));
    one.stop();
    clock.advance(3000ms);
    EXPECT_EQ(fired.back(), "5s");
    EXPECT_EQ(fired.size(), 5u);
    EXPECT_FALSE(five.active());
}

TEST_F(Timing, RepeatingTimerMayStopOrDestroyItselfInItsCallback) {
    auto& clock = this->clock();
    int runs = 0;
    auto* t = new qv::plat::Timer;
    t->start(1000ms, true, [&] {
        ++runs;
        delete t;
    });
    clock.advance(5000ms);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(Timing, PostAfterRunsOnTheClockAndOnTheUiThread) {
    auto& clock = this->clock();
    bool ran = false;
    qv::plat::post_after(1000ms, [&] { ran = qv::plat::is_ui_thread(); });
    QCoreApplication::processEvents();  // the post itself
    clock.advance(999ms);
    EXPECT_FALSE(ran);
    clock.advance(1ms);
    EXPECT_TRUE(ran);
}

TEST_F(Timing, PostAndWaitRunsInlineOnUiAndBlocksElsewhere) {
    bool inline_ran = false;
    qv::plat::post_and_wait([&] { inline_ran = true; });
    EXPECT_TRUE(inline_ran);

    std::atomic<bool> worker_saw{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bool on_ui = false;
        qv::plat::post_and_wait([&] { on_ui = qv::plat::is_ui_thread(); });
        worker_saw = on_ui;  // only read after the wait returned
        done = true;
    });
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(worker_saw);
}

TEST_F(Timing, TimeoutRaceHasExactlyOneWinner) {
    auto& clock = this->clock();
    // The time-out wins: a late completion's claim fails.
    int timeouts = 0;
    auto race = qv::plat::TimeoutRace::start(60s, [&] { ++timeouts; });
    clock.advance(60s);
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(race->claim());

    // The completion wins (from a worker): the time-out never fires.
    auto race2 = qv::plat::TimeoutRace::start(60s, [&] { ++timeouts; });
    std::atomic<bool> won{false};
    std::thread([&] { won = race2->claim(); }).join();
    EXPECT_TRUE(won);
    QCoreApplication::processEvents();  // the disarm
    clock.advance(120s);
    EXPECT_EQ(timeouts, 1);

    // Many claimants, one winner.
    auto race3 = qv::plat::TimeoutRace::start(60s, [] {});
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { winners += race3->claim() ? 1 : 0; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
}

// Held and armed anew from a worker, as a request's steps begin: no time-out
// while held, even from a timer already due; each arming counts its own limit
// from its own start.
TEST_F(Timing, ATimeoutRaceHeldAndArmedAnewCountsEachLimitFromItsStart) {
    auto& clock = this->clock();
    int timeouts = 0;
    auto race = qv::plat::TimeoutRace::start(5s, [&] { ++timeouts; });
    clock.advance(4s);
    bool racing = false;
    std::thread([&] { racing = race->hold(); }).join();
    EXPECT_TRUE(racing);
    // The timer's cancelling has not reached the UI thread yet: it comes
    // due, and does nothing.
    clock.advance(60s);
    EXPECT_EQ(timeouts, 0);
    // Another limit for a step of its own, then the request's again.
    std::thread([&] { racing = race->rearm(60s); }).join();
    EXPECT_TRUE(racing);
    QCoreApplication::processEvents();  // the arming
    clock.advance(59s);
    std::thread([&] { racing = race->rearm(5s); }).join();
    EXPECT_TRUE(racing);
    clock.advance(2s);  // the 60 s timer comes due before the new one is armed
    EXPECT_EQ(timeouts, 0);
    QCoreApplication::processEvents();
    clock.advance(4s);
    EXPECT_EQ(timeouts, 0);  // not what was left of the first 5 s
    clock.advance(1s);
    EXPECT_EQ(timeouts, 1);
    // The time-out won: every later step says so, and nothing fires again.
    EXPECT_FALSE(race->hold());
    EXPECT_FALSE(race->rearm(5s));
    EXPECT_FALSE(race->claim());
    QCoreApplication::processEvents();
    clock.advance(60s);
    EXPECT_EQ(timeouts, 1);

    // A completion that claims while held wins; no time-out comes.
    auto race2 = qv::plat::TimeoutRace::start(5s, [&] { ++timeouts; });
    EXPECT_TRUE(race2->hold());
    EXPECT_TRUE(race2->rearm(5s));
    EXPECT_TRUE(race2->claim());
    QCoreApplication::processEvents();
    clock.advance(60s);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(Timing, SerialQueueRunsInOrderOffTheUiThreadAndStopFlagWakesSleepers) {
    std::vector<int> order;
    std::atomic<bool> off_ui{true};
    std::atomic<bool> done{false};
    {
        qv::plat::SerialQueue queue("myQueue");
        for (int i = 0; i < 5; ++i)
            queue.async([&, i] {
                if (qv::plat::is_ui_thread()) off_ui = false;
                order.push_back(i);
                if (i == 4) done = true;
            });
        ASSERT_TRUE(wait_until([&] { return done.load(); }));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(off_ui);

    qv::plat::StopFlag stop;
    std::atomic<bool> slept_through{true};
    std::thread sleeper([&] { slept_through = stop.sleep_for(std::chrono::hours(1)); });
    stop.stop();
    sleeper.join();
    EXPECT_FALSE(slept_through);
    EXPECT_FALSE(stop.sleep_for(1h));
}

TEST_F(Timing, BackgroundWorkReportsBackByPost) {
    std::atomic<bool> worker_off_ui{false};
    bool result_on_ui = false;
    qv::plat::run_in_background([&] {
        worker_off_ui = !qv::plat::is_ui_thread();
        qv::plat::post([&] { result_on_ui = qv::plat::is_ui_thread(); });
    });
    ASSERT_TRUE(wait_until([&] { return result_on_ui; }));
    EXPECT_TRUE(worker_off_ui);
}

TEST_F(Timing, BackgroundWorkIsCountedUntilWhatItHoldsIsGone) {
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
    qv::plat::StopFlag release;
    std::atomic<bool> held_alive{false};
    auto held = std::shared_ptr<int>(new int(1), [&](int* p) {
        delete p;
        held_alive = false;
    });
    held_alive = true;
    qv::plat::run_in_background([&release, held = std::move(held)] { release.sleep_for(1h); });
    EXPECT_EQ(qv::plat::background_running(), 1);
    release.stop();
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
    EXPECT_FALSE(held_alive);
}

// A window-wide busy cover raised for waits: up while any wait holds it,
// with the newest wait's text. A hold ends with its wait (kept by the race,
// let go by the answer's claim or the time-out's alike) or with the screen
// it was raised for, and a wait that ends late touches no other's hold.
TEST_F(Timing, ABusyCoverStaysExactlyWhileAWaitAndItsScreenHoldIt) {
    auto& clock = this->clock();
    std::vector<QString> seen;  // what the view was told, in order
    bool up = false;
    std::function<void()> whileHiding;  // what hiding the view sets off, once
    qv::plat::BusyCover cover([&](const QString& text) { up = true, seen.push_back(text); },
                              [&] {
                                  up = false, seen.push_back("(hidden)");
                                  if (auto once = std::exchange(whileHiding, nullptr)) once();
                              });
    const auto settle = [] { QCoreApplication::processEvents(); };
    // A screen the user sees.
    const auto shownScreen = [] {
        auto w = std::make_unique<QWidget>();
        w->show();
        return w;
    };

    // The answer ends the wait: its claim lets the hold go.
    {
        auto screen = shownScreen();
        auto race = qv::plat::TimeoutRace::start(5s, [] {});
        race->keep_until_claimed(cover.raise("正在验证", screen.get()));
        EXPECT_TRUE(up);
        std::thread([&] { EXPECT_TRUE(race->claim()); }).join();
        settle();
        EXPECT_FALSE(up);
    }
    // The time-out ends it the same way.
    {
        auto screen = shownScreen();
        auto race = qv::plat::TimeoutRace::start(5s, [] {});
        race->keep_until_claimed(cover.raise("正在处理", screen.get()));
        clock.advance(5s);
        settle();
        EXPECT_FALSE(up);
        EXPECT_FALSE(race->claim());
    }
    // The screen goes while its wait runs: the cover goes with it, and the
    // wait's late end leaves a cover raised since for another screen.
    {
        auto gone = shownScreen();
        auto late = qv::plat::TimeoutRace::start(5s, [] {});
        late->keep_until_claimed(cover.raise("正在验证", gone.get()));
        gone.reset();
        EXPECT_FALSE(up);
        auto other = shownScreen();
        std::shared_ptr<qv::plat::BusyHold> held = cover.raise("正在注册", other.get());
        std::thread([&] { EXPECT_TRUE(late->claim()); }).join();
        clock.advance(10s);
        settle();
        EXPECT_TRUE(up);
        EXPECT_EQ(cover.text(), "正在注册");
        held.reset();
        EXPECT_FALSE(up);
    }
    // A screen hidden while it waits (another pushed over it) has its cover
    // taken away, and back if it shows again before its wait ends.
    {
        seen.clear();
        auto under = shownScreen();
        auto held = cover.raise("正在验证", under.get());
        under->hide();
        EXPECT_FALSE(up);
        EXPECT_EQ(cover.text(), "");
        under->show();
        EXPECT_TRUE(up);
        held.reset();
        EXPECT_FALSE(up);
        EXPECT_EQ(seen, (std::vector<QString>{"正在验证", "(hidden)", "正在验证", "(hidden)"}));
    }
    // Two waits at once: the newest text shows; when it ends the older one
    // shows again; the cover goes with the last.
    {
        seen.clear();
        auto a = cover.raise("一", nullptr);
        auto b = cover.raise("二", nullptr);
        b->end();
        b->end();  // once only
        a.reset();
        EXPECT_EQ(seen, (std::vector<QString>{"一", "二", "一", "(hidden)"}));
    }
    // A wait started by what hiding the view sets off (the focus moving on
    // to a field that starts its check): the cover shows for it, and goes
    // when it ends.
    {
        seen.clear();
        std::shared_ptr<qv::plat::BusyHold> started;
        whileHiding = [&] { started = cover.raise("正在验证", nullptr); };
        cover.raise("正在注销", nullptr).reset();
        EXPECT_TRUE(up);
        EXPECT_EQ(cover.text(), "正在验证");
        started.reset();
        EXPECT_FALSE(up);
        EXPECT_EQ(seen, (std::vector<QString>{"正在注销", "(hidden)", "正在验证", "(hidden)"}));
    }
    // Raised from a worker and ended there before the UI thread took the
    // raise: it never shows.
    {
        seen.clear();
        std::thread([&] { cover.raise("正在刷新", nullptr).reset(); }).join();
        settle();
        EXPECT_EQ(cover.holds(), 0);
        EXPECT_TRUE(seen.empty());
    }
}

// A static object's timer may still run when the process exits; its
// destructor stops it after statics built later, the clock among them, went.
TEST(TimerAtExit, AStaticObjectsRunningTimerStopsSafelyAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static qv::plat::Timer timer;  // built before the clock's first use
            timer.start(std::chrono::hours(1), false, [] {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
