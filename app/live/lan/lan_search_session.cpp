#include "lan_search_session.h"

#include <cstdio>
#include <mutex>

namespace qv::lan {
namespace {

// Broadcast and multicast both.
constexpr uint32_t k_search_mode = 3;

std::mutex g_handle_mutex;  // open, start and close one at a time
sdk_lan_search_handle g_handle = nullptr;
std::mutex g_sink_mutex;
LanSink g_sink;

void on_result(void*, _LAN_DEVICE_SEARCH_RES result, unsigned error) {
    std::printf("lan_device_search_cb result=%x\n", error);
    if (error != 0) {
        std::printf("result=%x\n", error);
        return;
    }
    const auto entry = lan_entry_from(result);
    if (!entry) return;  // a text that is not valid UTF-8
    std::lock_guard lock(g_sink_mutex);
    if (g_sink) g_sink(*entry);
}

void close_locked() {
    if (g_handle == nullptr) return;
    sdk_lan_search_close(g_handle);
    g_handle = nullptr;
}

}  // namespace

bool start_lan_search(LanSink sink) {
    std::lock_guard lock(g_handle_mutex);
    close_locked();
    {
        std::lock_guard s(g_sink_mutex);
        g_sink = std::move(sink);
    }
    _LAN_DEVICE_SEARCH_PARAM param{};
    param.mode = k_search_mode;
    param.resend_seconds = 0;  // the search's own period
    param.callback = on_result;
    if (sdk_lan_search_open(&param, &g_handle) != 0) {
        g_handle = nullptr;
        return false;
    }
    const int r = sdk_lan_search_start(g_handle);
    std::printf("局域网 result=%x\n", static_cast<unsigned>(r));
    std::fflush(stdout);
    return true;
}

void stop_lan_search() {
    std::lock_guard lock(g_handle_mutex);
    close_locked();
    std::lock_guard s(g_sink_mutex);
    g_sink = nullptr;
}

bool lan_search_running() {
    std::lock_guard lock(g_handle_mutex);
    return g_handle != nullptr;
}

}  // namespace qv::lan
