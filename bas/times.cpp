#include "bas/times.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "bas/mem.h"
#include "bas/mem_text.h"

namespace bas {

namespace {

constexpr int k_tm_year_base = 1900;
// Year, month, day, hour, minute, second; later numbers are ignored.
constexpr int k_text_fields = 6;
constexpr const char* k_text_separators = "- :T./";

// Guards the process's time-zone state between tzset and the conversions.
std::mutex& zone_lock() {
    static std::mutex lock;
    return lock;
}

// Fields come from untrusted texts: saturate instead of overflowing int.
int clamp_to_int(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The leading decimal digits, as atoi reads them, but saturated.
int read_field(const char* token) {
    return clamp_to_int(std::strtoll(token, nullptr, 10));
}

}  // namespace

char* times_t::time2string(uint64_t seconds) {
    const time_info_t t = get_time_info(seconds);
    const char* format = "%02d-%02d-%02d %02d:%02d:%02d";
    const int n =
        std::snprintf(nullptr, 0, format, t.year, t.month, t.day, t.hour, t.minute, t.second);
    char* text = static_cast<char*>(mem_zalloc(static_cast<uint32_t>(n + 1)));
    std::snprintf(text, static_cast<size_t>(n) + 1, format, t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

uint64_t times_t::string2time(const char* text) {
    // Fields without a number stay 0 in the broken-down time, so a missing
    // month is January and a missing day the last of the month before.
    std::tm tm{};
    int* const fields[k_text_fields] = {&tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec};
    const int offsets[k_text_fields] = {k_tm_year_base, 1, 0, 0, 0, 0};
    if (text) {
        mem_text_t copy(mem_strdup(text));
        char* rest = nullptr;
        int i = 0;
        for (char* token = strtok_r(copy.get(), k_text_separators, &rest);
             token && i < k_text_fields; token = strtok_r(nullptr, k_text_separators, &rest), ++i)
            *fields[i] = clamp_to_int(static_cast<long long>(read_field(token)) - offsets[i]);
    }
    tm.tm_isdst = 0;
    std::lock_guard<std::mutex> guard(zone_lock());
    return static_cast<uint64_t>(std::mktime(&tm));
}

uint64_t times_t::get_local_time() {
    return static_cast<uint64_t>(std::time(nullptr));
}

uint64_t times_t::get_sys_millseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

time_info_t times_t::get_time_info(uint64_t seconds) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm tm{};
    bool converted;
    {
        // Follow changes of the zone, as localtime does; localtime_r need
        // not. tzset rewrites the zone globals that localtime_r and mktime
        // read, so two logins building their texts at once take turns.
        std::lock_guard<std::mutex> guard(zone_lock());
        tzset();
        converted = localtime_r(&value, &tm) != nullptr;
    }
    if (!converted || tm.tm_year > INT32_MAX - k_tm_year_base) return {};
    return {
        tm.tm_year + k_tm_year_base, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace bas
