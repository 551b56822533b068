#pragma once
// Failure at every I/O step, in the manner of fail-count tests: an operation
// runs once with the fault proxy only counting, then again and again with one
// fault at step 0, 1, 2, ... of its traffic, until a run ends without the
// fault having fired. A run whose fault fired must end in bounded time with
// one of the operation's documented failure codes; a short read must change
// nothing; a run the fault missed must succeed as the clean run did. The
// clean run must have gone through the proxy, and at least one run must
// have fired: an operation that stopped reaching its peer through the
// proxy would otherwise pass every loop untested.
//
// A refusal counts connections, not steps (the proxy cannot see what it
// refuses): it fires in exactly the runs whose connection index is below
// the number of connections of the clean run.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "reliability/support/fault_proxy.h"

namespace fault_test {

// What one run of an operation ended with.
struct outcome {
    int code = 0;        // 0 for success, else the failure as the caller sees it
    std::string result;  // what a success produced, to compare with the clean run
};

// One operation under test. Only run executes with the proxy armed: the
// set-up and clean-up of a run happen outside the counted steps.
class fault_operation {
public:
    virtual ~fault_operation() = default;
    // Before a run (a login, a sign-in); false ends the test.
    virtual bool prepare() { return true; }
    virtual outcome run() = 0;
    // After the run's report: logs out, closes what run left open and waits
    // until it is gone, so that nothing of one run reaches the next; false
    // ends the test.
    virtual bool finish() { return true; }
};

// Longer than any protocol time-out these tests allow: a run that has not
// returned by then hangs.
inline constexpr std::chrono::seconds k_run_limit{30};

// Runs op on a thread of its own; nothing when it did not return in time
// (the thread then keeps op alive and is left behind).
inline std::optional<outcome> bounded_run(const std::shared_ptr<fault_operation>& op) {
    struct state_t {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        outcome out;
    };
    auto state = std::make_shared<state_t>();
    std::thread t([op, state] {
        outcome o = op->run();
        std::lock_guard<std::mutex> g(state->m);
        state->out = std::move(o);
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock<std::mutex> g(state->m);
    if (!state->cv.wait_for(g, k_run_limit, [&] { return state->done; })) {
        g.unlock();
        t.detach();
        return std::nullopt;
    }
    g.unlock();
    t.join();
    return state->out;
}

inline std::string hex(int code) {
    std::ostringstream o;
    o << "0x" << std::hex << code;
    return o.str();
}

inline std::string code_list(const std::set<int>& codes) {
    std::string out;
    for (int c : codes) out += (out.empty() ? "" : " ") + hex(c);
    return "{" + out + "}";
}

// The loop for one operation and one kind of fault on one proxy.
inline void run_fault_loop(const std::shared_ptr<fault_operation>& op, fault_proxy& proxy,
                           fault_kind kind, const std::set<int>& failure_codes) {
    ASSERT_TRUE(op->prepare()) << "the clean run could not be set up";
    ASSERT_TRUE(proxy.arm(fault_kind::none, 0));
    const std::optional<outcome> clean = bounded_run(op);
    const proxy_report counted = proxy.disarm();
    ASSERT_TRUE(clean) << "the clean run hung";
    ASSERT_TRUE(op->finish()) << "the clean run left something behind";
    ASSERT_EQ(clean->code, 0) << "the clean run failed with " << hex(clean->code);
    ASSERT_TRUE(counted.received) << "the proxy did not report";
    // Steps are the accepted connections and the chunks carried: an
    // operation on a connection made before the run has no accept, but every
    // operation moves bytes.
    ASSERT_GT(counted.steps, counted.accepts) << "no traffic of the clean run went through the "
                                                 "fault proxy";
    if (kind == fault_kind::refuse)
        ASSERT_GT(counted.accepts, 0) << "a refusal loop for an operation that opens no "
                                         "connection: nothing to refuse";
    if (kind == fault_kind::none) return;

    // Chunking varies from run to run; a loop this long has lost its way.
    const int limit = 4 * counted.steps + 16;
    std::set<int> seen;
    int fired_runs = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE(std::string(kind_name(kind)) + " at " + std::to_string(n));
        ASSERT_LE(n, limit) << "the faults keep firing";
        ASSERT_TRUE(op->prepare()) << "a run could not be set up";
        ASSERT_TRUE(proxy.arm(kind, n));
        const std::optional<outcome> got = bounded_run(op);
        const proxy_report report = proxy.disarm();
        ASSERT_TRUE(got) << "the operation hung";
        ASSERT_TRUE(op->finish()) << "the run left something behind";
        ASSERT_TRUE(report.received) << "the proxy did not report";
        const bool fired = kind == fault_kind::refuse ? n < counted.accepts : report.fired;
        if (kind == fault_kind::refuse) {
            EXPECT_EQ(report.accepts, std::min(n, counted.accepts)) << "connections accepted";
        }
        if (fired && kind != fault_kind::dribble) {
            EXPECT_EQ(failure_codes.count(got->code), 1u)
                << "ended with " << hex(got->code) << ", documented " << code_list(failure_codes)
                << (got->code == 0 ? ", result: " + got->result : "");
            seen.insert(got->code);
        } else {
            EXPECT_EQ(got->code, 0) << "failed with " << hex(got->code);
            EXPECT_EQ(got->result, clean->result);
        }
        if (!fired) break;
        ++fired_runs;
    }
    EXPECT_GT(fired_runs, 0) << "no run fired: the faults never met the operation's traffic";
    std::printf("[ loop     ] %s fired in %d runs, codes %s; clean run: %d steps, %d connections\n",
                kind_name(kind), fired_runs, code_list(seen).c_str(), counted.steps,
                counted.accepts);
}

// The faults every loop runs, and a test name of an operation and a fault
// ("DeviceInfo" and reset give "DeviceInfoReset"). An operation on a
// connection opened before its run has no connection to refuse.
inline auto all_fault_kinds() {
    return ::testing::Values(fault_kind::refuse, fault_kind::reset, fault_kind::close,
                             fault_kind::dribble);
}
inline auto stream_fault_kinds() {
    return ::testing::Values(fault_kind::reset, fault_kind::close, fault_kind::dribble);
}
inline std::string fault_test_name(const char* op, fault_kind kind) {
    std::string name = kind_name(kind);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return op + name;
}

}  // namespace fault_test
