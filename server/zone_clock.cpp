#include "server/zone_clock.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bas/times.h"

namespace {

// The base library's reading of a time text, rule for rule: up to six
// numbers (year, month, day, hour, minute, second) between any run of these
// separators, each its leading decimal digits saturated to int, year less
// 1900 and month less 1; missing numbers stay 0.
constexpr int k_tm_year_base = 1900;
constexpr int k_text_fields = 6;
constexpr const char* k_text_separators = "- :T./";
// Texts up to this long are read from a copy on the stack.
constexpr std::size_t k_short_text = 64;

int clamp_to_int(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

void read_fields(char* text, std::tm& tm) {
    int* const fields[k_text_fields] = {&tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec};
    const int offsets[k_text_fields] = {k_tm_year_base, 1, 0, 0, 0, 0};
    char* rest = nullptr;
    int i = 0;
    for (char* token = strtok_r(text, k_text_separators, &rest); token && i < k_text_fields;
         token = strtok_r(nullptr, k_text_separators, &rest), ++i)
        *fields[i] = clamp_to_int(
            static_cast<long long>(clamp_to_int(std::strtoll(token, nullptr, 10))) - offsets[i]);
}

// The text's fields taken as universal time; false when they cannot be.
bool universal_seconds(const char* text, int64_t& out) {
    std::tm tm{};
    const std::size_t n = std::strlen(text);
    if (n < k_short_text) {
        char copy[k_short_text];
        std::memcpy(copy, text, n + 1);
        read_fields(copy, tm);
    } else {
        std::string copy(text);
        read_fields(copy.data(), tm);
    }
    const std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    out = static_cast<int64_t>(t);
    return true;
}

}  // namespace

zone_clock::zone_clock(const char* reference) {
    if (!reference) return;
    reference_seconds_ = times_r::string2time(reference);
    int64_t universal = 0;
    if (reference_seconds_ == static_cast<uint64_t>(-1) || !universal_seconds(reference, universal))
        return;
    offset_seconds_ = universal - static_cast<int64_t>(reference_seconds_);
    have_offset_ = true;
}

uint64_t zone_clock::seconds(const char* text) const {
    int64_t universal = 0;
    if (!text || !have_offset_ || !universal_seconds(text, universal))
        return times_r::string2time(text);
    return static_cast<uint64_t>(universal - offset_seconds_);
}
