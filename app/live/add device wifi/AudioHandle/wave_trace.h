#pragma once
// Debug trace of the sound-wave encoders. The trace shows the bits of every
// symbol, which spell out the Wi-Fi password, so it is off unless a caller
// (a developer's diagnostic run or a test) sets a sink.

#include <functional>
#include <string_view>

namespace qv::wave {

using trace_sink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty function turns the trace off (the default).
void set_trace_sink(trace_sink sink);
bool trace_enabled();

}  // namespace qv::wave

// Prints like printf to the sink when one is set; a null format does nothing.
void dtmf_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
