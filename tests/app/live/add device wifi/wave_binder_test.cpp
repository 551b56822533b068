// Binding cameras that answer during the sound-wave set-up: once per serial
// number, never one already in the account, and only the first success
// closes the search, renames and reports.

#include "app/live/add device wifi/wave_binder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qv::wifi;

// Stands in for the platform: it records binds, renames and log lines under one mutex, and runs
// each spawned task on a real thread that it keeps until join.
struct Platform {
    std::mutex mutex;
    std::vector<QString> bound;
    std::vector<std::pair<int, QString>> renamed;
    std::vector<QString> log;
    // Serial numbers already in the account; in_account answers from this set.
    std::set<QString> account = {"INACCOUNT0001"};
    std::set<QString> refused;
    std::atomic<bool> search{true};
    std::atomic<int> closes{0};
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;

    std::shared_ptr<WaveBinder> binder() {
        WaveBinderIo io;
        io.in_account = [this](const QString& sn) { return account.count(sn) > 0; };
        // Every attempt is pushed to bound before the refusal check, so refused binds are counted
        // too; a success gets the id 100 plus the count, 101 for the first.
        io.bind = [this](const QString& sn, const QString&, int* id) {
            std::lock_guard lock(mutex);
            bound.push_back(sn);
            // Serial numbers listed in refused get this code and no id.
            if (refused.count(sn)) return 0x70000D;
            *id = static_cast<int>(bound.size()) + 100;
            return 0;
        };
        io.rename = [this](int id, const QString& name) {
            std::lock_guard lock(mutex);
            renamed.emplace_back(id, name);
        };
        io.search_open = [this] { return search.load(); };
        // exchange(false) lets only one caller see true, so closes counts real closes even when
        // binds race.
        io.take_search = [this] {
            if (!search.exchange(false)) return false;
            ++closes;
            return true;
        };
        // Spawned tasks run on real threads, so the binder's work really overlaps.
        io.spawn = [this](std::function<void()> fn) { spawn_thread(std::move(fn)); };
        io.on_success = [this] { ++successes; };
        io.log = [this](const QString& line) {
            std::lock_guard lock(mutex);
            log.push_back(line);
        };
        return std::make_shared<WaveBinder>(std::move(io));
    }

    void spawn_thread(std::function<void()> fn) {
        // The lock is taken because spawn may be called from the binder's own threads.
        std::lock_guard lock(mutex);
        threads.emplace_back(std::move(fn));
    }

    // Swaps the list out under the lock and joins outside it, so a running thread can still spawn;
    // threads added after the swap wait for a later join.
    void join() {
        std::vector<std::thread> t;
        {
            std::lock_guard lock(mutex);
            t.swap(threads);
        }
        for (auto& th : t) th.join();
    }
};

WaveAnswer answer(const char* sn) {
    return {sn, "10.0.0.9", 8000, "SECRETKEY1", "cam"};
}

TEST(WaveBinder, EachSerialNumberOnceAndNeverOneAlreadyInTheAccount) {
    Platform p;
    auto b = p.binder();
    b->on_answer(answer("NEWCAMERA0001"));
    b->on_answer(answer("NEWCAMERA0001"));
    // This serial number is already in the account, so it is skipped, and the skip shows in the
    // log.
    b->on_answer(answer("INACCOUNT0001"));
    p.join();
    EXPECT_EQ(p.bound, std::vector<QString>{"NEWCAMERA0001"});
    ASSERT_EQ(p.renamed.size(), 1u);
    EXPECT_EQ(p.renamed[0].second, "NEWCAMERA0001");  // named after its serial number
    EXPECT_EQ(p.successes, 1);
    bool skipped = false;
    for (const auto& line : p.log) {
        // The key sent with every answer must never appear in a log line.
        EXPECT_FALSE(line.contains("SECRETKEY1")) << line.toStdString();
        skipped |= line.contains("INACCOUNT0001");
    }
    EXPECT_TRUE(skipped);
}

TEST(WaveBinder, OnlyTheFirstSuccessClosesTheSearch) {
    Platform p;
    auto b = p.binder();
    std::vector<std::thread> answers;
    for (int i = 0; i < 8; ++i)
        answers.emplace_back([&, i] {
            b->on_answer(
                answer(QString("NEWCAMERA%1").arg(i, 4, 10, QChar('0')).toUtf8().constData()));
        });
    for (auto& t : answers) t.join();
    p.join();
    EXPECT_EQ(p.closes, 1);
    EXPECT_EQ(p.successes, 1);
    EXPECT_EQ(p.renamed.size(), 1u);
    // At least one bind; others may have started before the search closed.
    EXPECT_GE(p.bound.size(), 1u);
}

TEST(WaveBinder, RefusedBindLeavesTheSearchForTheNextCamera) {
    Platform p;
    p.refused = {"REFUSED000001"};
    auto b = p.binder();
    b->on_answer(answer("REFUSED000001"));
    p.join();
    // A refusal leaves the search open and reports no success.
    EXPECT_TRUE(p.search);
    EXPECT_EQ(p.successes, 0);
    b->on_answer(answer("NEWCAMERA0002"));
    p.join();
    EXPECT_FALSE(p.search);
    EXPECT_EQ(p.successes, 1);
    // Once the search is closed, a late answer binds nothing.
    b->on_answer(answer("NEWCAMERA0003"));
    p.join();
    // Two attempts: the refused one and NEWCAMERA0002.
    EXPECT_EQ(p.bound.size(), 2u);
}

TEST(WaveBinder, AFloodIsBoundOneRequestAtATimeAndOnlyUpToTheBound) {
    Platform p;
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    std::atomic<int> binds{0};
    std::atomic<int> spawned{0};
    // This test builds its own io and leaves in_account and log unset.
    WaveBinderIo io;
    io.bind = [&](const QString&, const QString&, int*) {
        const int now = ++in_flight;
        int seen = most_in_flight.load();
        // Raises most_in_flight to now; a failed compare-exchange reloads seen and tries again for
        // as long as now is still larger.
        while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
        }
        ++binds;
        // A platform that takes its time, so overlapping requests would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --in_flight;
        return 0x70000D;  // refused: every answer is tried
    };
    io.rename = [](int, const QString&) {};
    io.search_open = [] { return true; };
    // The search never closes and every bind is refused, so only the binder's own bound ends the
    // trying.
    io.take_search = [] { return true; };
    io.spawn = [&](std::function<void()> fn) {
        ++spawned;
        p.spawn_thread(std::move(fn));
    };
    io.on_success = [] {};
    auto b = std::make_shared<WaveBinder>(std::move(io));
    // Any host on the network can answer with endless new serial numbers.
    std::thread search([&] {
        for (int i = 0; i < 2000; ++i)
            b->on_answer(answer(QString("FLOOD%1").arg(i, 8, 10, QChar('0')).toUtf8().constData()));
    });
    search.join();
    p.join();
    // Of the 2000 answers, exactly k_max_answers_considered are bound.
    EXPECT_EQ(binds.load(), static_cast<int>(WaveBinder::k_max_answers_considered));
    EXPECT_EQ(most_in_flight.load(), 1);
    // At most one spawned task per bind, so the flood does not get a thread for each answer.
    EXPECT_LE(spawned.load(), binds.load());
}

}  // namespace
