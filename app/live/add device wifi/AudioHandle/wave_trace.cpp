/*
 * Holds one process-wide trace sink behind a mutex and formats dtmf_log output into a string
 * before handing it over. Without a sink, dtmf_log returns before formatting.
 */
#include "wave_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace qv::wave {
namespace {

std::mutex& sink_lock() {
    static std::mutex m;
    return m;
}

trace_sink& sink() {
    static trace_sink s;
    return s;
}

}  // namespace

void set_trace_sink(trace_sink s) {
    std::lock_guard lock(sink_lock());
    sink() = std::move(s);
}

bool trace_enabled() {
    std::lock_guard lock(sink_lock());
    return static_cast<bool>(sink());
}

}  // namespace qv::wave

void dtmf_log(const char* format, ...) {
    if (format == nullptr || !qv::wave::trace_enabled()) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass, on a copy of the arguments, only measures, because vsnprintf consumes a
    // va_list.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    std::lock_guard lock(qv::wave::sink_lock());
    // Checked again under the lock, since the sink may have been cleared after trace_enabled
    // returned.
    if (qv::wave::sink()) qv::wave::sink()(text);
}
