/*
 * Keeps the live-command counter as a function-local static, created on first use.
 */
#include "device_proxy/command_census.h"

std::atomic<int64_t>& command_census_t::count() {
    static std::atomic<int64_t> n{0};
    return n;
}
