// The device list's time texts, converted with the zone worked out once,
// against the base library's conversion of each text, in zones with and
// without summer time: the same seconds for every text near the server
// time, however the text is written.

#include "server/zone_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "bas/times.h"

namespace {

// Sets the process's zone for one scope (this test is the only one in its
// process).
class zone_scope {
public:
    explicit zone_scope(const char* tz) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~zone_scope() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    zone_scope(const zone_scope&) = delete;
    zone_scope& operator=(const zone_scope&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

TEST(ZoneClock, SecondsMatchTheBaseConversionInEveryZone) {
    // POSIX rules, so no zone files are needed: none, central Europe and
    // eastern North America with summer time, and a half-hour zone.
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                           "IST-5:30"};
    // Server times in winter, in summer and on the day summer time begins.
    const char* references[] = {"2026-01-15 08:00:00", "2026-07-01 12:00:00",
                                "2026-03-29 01:59:30"};
    const char* texts[] = {
        "2026-01-15 08:00:00", "2026-01-15 07:45:01", "2026-01-15 07:45:00", "2026-07-01 11:45:01",
        "2026-07-01 12:10:00", "2026-03-29 02:30:00", "2026-03-29 03:00:10", "2026-10-25 02:30:00",
        // Other separators, runs of them, missing and extra fields,
        // out-of-range fields that the conversion carries over, digits
        // followed by letters, no digits at all, an empty text.
        "2026/07/01T12:00:00", "2026--07--01  12:00:00", "-2026-07-01 12:00:00", "2026-07",
        "2026-07-01 12:00:00:99:77", "2026-13-45 25:61:61", "2026-00-00 00:00:00",
        "2026x-07y-01z 12a:00b:00c", "abc", "", "2026.7.1.12.0.0"};
    for (const char* tz : zones) {
        const zone_scope zone(tz);
        for (const char* reference : references) {
            const zone_clock clock(reference);
            EXPECT_EQ(clock.reference_seconds(), times_r::string2time(reference))
                << tz << " " << reference;
            for (const char* text : texts)
                EXPECT_EQ(clock.seconds(text), times_r::string2time(text))
                    << tz << ", server time " << reference << ", text \"" << text << "\"";
        }
    }
}

TEST(ZoneClock, WithoutAServerTimeOrWithAnUnplaceableText) {
    const zone_scope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const zone_clock none(nullptr);
    EXPECT_EQ(none.reference_seconds(), 0u);
    const zone_clock clock("2026-07-01 12:00:00");
    // Numbers beyond any year the conversion can place, and a text longer
    // than the short copy.
    const std::string long_text = "2026-07-01 12:00:00" + std::string(100, ' ');
    for (const std::string text :
         {std::string("99999999999-01-01"), std::string("-99999999999-01-01"), long_text})
        EXPECT_EQ(clock.seconds(text.c_str()), times_r::string2time(text.c_str())) << text;
}

}  // namespace
