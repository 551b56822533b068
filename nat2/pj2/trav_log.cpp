#include "nat2/pj2/trav_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Levels 1 to 3 carry every failure of a traversal; more is for debugging.
constexpr int k_default_level = 3;
// Longer lines are cut; every text of this module fits.
constexpr int k_line_limit = 512;

std::atomic<int> g_level{k_default_level};
std::mutex g_sink_lock;
trav_log_sink_t g_sink;

}  // namespace

void trav_log_set_level(int level) {
    g_level.store(level);
}

int trav_log_level() {
    return g_level.load();
}

void trav_log_set_sink(trav_log_sink_t sink) {
    std::lock_guard<std::mutex> hold(g_sink_lock);
    g_sink = std::move(sink);
}

void trav_log(int level, const char* sender, const char* format, ...) {
    if (level > g_level.load()) return;
    char line[k_line_limit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_sink_lock);
    if (g_sink) {
        g_sink(level, sender ? sender : "", line);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", sender ? sender : "", line);
}
