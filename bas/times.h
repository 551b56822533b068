#pragma once
// Time functions of the SDK: the current time, and conversions between
// seconds since 1970-01-01 00:00:00 UTC and the local-time text
// "year-month-day hour:minute:second" used by the device protocol's record
// searches.

#include <cstdint>

#include "bas/bio_base.h"
#include "bas/object_ref.h"

namespace bas {

// A moment in local time. All fields are 0 for a value the calendar cannot
// represent.
struct time_info_t {
    int32_t year;   // full year, such as 2015
    int32_t month;  // 1-12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

}  // namespace bas

struct times_vtbl_t {
    vtbl_m hdr;
    char* (*time2string)(uint64_t seconds);
    uint64_t (*string2time)(const char* text);
    uint64_t (*get_local_time)();
    uint64_t (*get_sys_millseconds)();
    bas::time_info_t (*get_time_info)(uint64_t seconds);
};

class times_r : public object_ix_ex<times_r, times_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.times";
    using object_ix_ex::object_ix_ex;

    static const times_vtbl_t* times_vtbl() { return vtbl(); }

    static char* time2string(uint64_t seconds) { return vtbl()->time2string(seconds); }
    static uint64_t string2time(const char* text) { return vtbl()->string2time(text); }
    static uint64_t get_local_time() { return vtbl()->get_local_time(); }
    static uint64_t get_sys_millseconds() { return vtbl()->get_sys_millseconds(); }
    static bas::time_info_t get_time_info(uint64_t seconds) {
        return vtbl()->get_time_info(seconds);
    }
};

namespace bas {

class times_t : public bio_base_t<times_t> {
public:
    // "%02d-%02d-%02d %02d:%02d:%02d" of the local time, for example
    // "2015-06-01 08:05:09"; years beyond four digits are printed whole. The
    // receiver frees the text with mem_free.
    static char* time2string(uint64_t seconds);
    // Up to six numbers separated by any of "- :T./", read as local year,
    // month, day, hour, minute and second. A missing month is January, any
    // other missing field 0, and out-of-range fields are carried over as the
    // calendar does: "2015" is the day before 2015-01-01. The text is always
    // taken as standard time: in a zone observing summer time, a summer
    // moment comes out an hour late, which is what callers have always
    // received.
    static uint64_t string2time(const char* text);
    // Wall-clock seconds since 1970.
    static uint64_t get_local_time();
    // Wall-clock milliseconds since 1970.
    static uint64_t get_sys_millseconds();
    static time_info_t get_time_info(uint64_t seconds);
};

}  // namespace bas
