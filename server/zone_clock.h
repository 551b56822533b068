#pragma once
// The platform's time texts in seconds, read as the base library's
// text-to-time conversion reads them (local time, standard time), with the
// zone worked out once for a whole list: that conversion asks mktime, which
// reads the zone again (tzset, a look at /etc/localtime) on every call, and a
// device list paid that once per device.

#include <cstdint>

class zone_clock {
public:
    // The reference text (the server time) is converted exactly as the base
    // library does, and its offset from universal time serves every later
    // text. A null reference gives 0 seconds.
    explicit zone_clock(const char* reference);

    uint64_t reference_seconds() const { return reference_seconds_; }
    // A text under the reference's offset: the base library's answer for any
    // time whose zone offset is the reference's (texts it cannot place in
    // universal time go to the base library itself).
    uint64_t seconds(const char* text) const;

private:
    uint64_t reference_seconds_ = 0;
    bool have_offset_ = false;
    int64_t offset_seconds_ = 0;  // universal minus local
};
