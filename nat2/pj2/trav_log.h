#pragma once
// The levelled log of NAT traversal: 1 errors of the gateway, 2 progress of a
// traversal, 3 failures and record dumps, higher levels details. Lines at or
// below the configured level go to the sink (standard error by default).

#include <functional>
#include <string>

// Lines above this level are dropped; the default keeps levels 1 to 3.
void trav_log_set_level(int level);
int trav_log_level();

// Receives every kept line with its level and sender; an empty function
// restores standard error. Tests use it to assert on the texts.
using trav_log_sink_t =
    std::function<void(int level, const std::string& sender, const std::string& line)>;
void trav_log_set_sink(trav_log_sink_t sink);

void trav_log(int level, const char* sender, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
