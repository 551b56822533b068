/*
 * Keeps the process's single LAN search in two globals: the SDK handle under g_handle_mutex and
 * the answer sink under g_sink_mutex. Public requests become jobs on one serial queue held by a
 * function-local static Worker, so opens and closes run in the order asked. stop_lan_search also
 * waits on a promise until its job has run. Answers arrive in on_result on the SDK's thread, are
 * converted by lan_entry_from and reach the sink under g_sink_mutex.
 */
#include "lan_search_session.h"

#include <cstdio>
#include <future>
#include <memory>
#include <mutex>

#include "app/platform/background.h"

namespace qv::lan {
namespace {

// Broadcast and multicast both.
constexpr uint32_t k_search_mode = 3;

std::mutex g_handle_mutex;
// Null whenever no search is open; only start sets it, and close_locked clears it.
sdk_lan_search_handle g_handle = nullptr;
std::mutex g_sink_mutex;
LanSink g_sink;

// Takes only g_sink_mutex, never g_handle_mutex.
void on_result(void*, _LAN_DEVICE_SEARCH_RES result, unsigned error) {
    std::printf("lan_device_search_cb result=%x\n", error);
    if (error != 0) {
        std::printf("result=%x\n", error);
        return;
    }
    const auto entry = lan_entry_from(result);
    if (!entry) return;  // a text that is not valid UTF-8
    // The sink runs with the lock held, so stop's clearing of g_sink waits for a sink call in
    // progress, and no answer reaches a sink after it was replaced.
    std::lock_guard lock(g_sink_mutex);
    if (g_sink) g_sink(*entry);
}

// Caller holds g_handle_mutex; closing before every open keeps at most one handle.
void close_locked() {
    if (g_handle == nullptr) return;
    sdk_lan_search_close(g_handle);
    g_handle = nullptr;
}

void start(LanSink sink) {
    std::lock_guard lock(g_handle_mutex);
    close_locked();
    {
        // Nested inside g_handle_mutex, in the lock order the session keeps.
        std::lock_guard s(g_sink_mutex);
        g_sink = std::move(sink);
    }
    _LAN_DEVICE_SEARCH_PARAM param{};
    param.mode = k_search_mode;
    param.resend_seconds = 0;  // the search's own period
    param.callback = on_result;
    // After a failed open lan_search_running reports false.
    if (sdk_lan_search_open(&param, &g_handle) != 0) {
        g_handle = nullptr;
        return;
    }
    // The start's result is only logged; the handle stays set either way.
    const int r = sdk_lan_search_start(g_handle);
    std::printf("局域网 result=%x\n", static_cast<unsigned>(r));
    std::fflush(stdout);
}

void stop() {
    std::lock_guard lock(g_handle_mutex);
    close_locked();
    // The sink is cleared only after the handle is closed.
    std::lock_guard s(g_sink_mutex);
    g_sink = nullptr;
}

// The queue lives until the process ends; a search still open then (the
// window closed on the list) is closed after the queue's last job.
class Worker {
public:
    ~Worker() {
        queue_.reset();
        stop();
    }
    void async(std::function<void()> job) { queue_->async(std::move(job)); }

private:
    std::unique_ptr<qv::plat::SerialQueue> queue_ =
        std::make_unique<qv::plat::SerialQueue>("lan-search");
};

Worker& worker() {
    static Worker w;
    return w;
}

}  // namespace

void request_lan_search_start(LanSink sink) {
    // mutable so the job can move the sink on into start.
    worker().async([sink = std::move(sink)]() mutable { start(std::move(sink)); });
}

void request_lan_search_stop() {
    worker().async([] { stop(); });
}

void stop_lan_search() {
    // Shared so the job's copy keeps the promise alive; wait returns once that job has run stop.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    worker().async([done] {
        stop();
        done->set_value();
    });
    finished.wait();
}

// Reflects only jobs already run: a start still queued reads false.
bool lan_search_running() {
    std::lock_guard lock(g_handle_mutex);
    return g_handle != nullptr;
}

}  // namespace qv::lan
