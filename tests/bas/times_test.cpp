#include "bas/times.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/record_chain.h"
#include "support/taken_text.h"

namespace {

// Eight hours ahead of UTC, without summer time.
constexpr const char* k_zone = "Asia/Shanghai";
// 2015-06-01 00:05:09 UTC, that is 08:05:09 in k_zone.
constexpr uint64_t k_2015_06_01_080509 = 1433117109;

void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// The text, freed as receivers of time2string do.
std::string text_of(uint64_t seconds) {
    return test_support::take(times_r::time2string(seconds)).value_or("(null)");
}

class TimesTest : public ::testing::Test {
protected:
    void SetUp() override { use_zone(k_zone); }
};

TEST_F(TimesTest, RecordChainsInterfaceThenObjectTable) {
    EXPECT_EQ(times_r::times_vtbl(), times_r::vtbl());
    test_support::expect_interface_then_object_table<times_r>("uid.impl.bas.times");
}

TEST_F(TimesTest, EpochIsPrintedInLocalTime) {
    EXPECT_EQ(text_of(0), "1970-01-01 08:00:00");
    const bas::time_info_t t = times_r::get_time_info(0);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
}

TEST_F(TimesTest, EverySeparatorFormReadsTheSameMoment) {
    for (const char* text : {
             "2015-06-01 08:05:09", "2015/06/01T08:05:09", "2015.6.1 8:5:9",
             "2015-06-01 08:05:09.750",     // numbers after the sixth are ignored
             "--2015--06--01  08::05::09",  // runs of separators split once
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(times_r::string2time(text), k_2015_06_01_080509);
    }
    EXPECT_EQ(text_of(k_2015_06_01_080509), "2015-06-01 08:05:09");
}

TEST_F(TimesTest, MissingAndOutOfRangeFieldsAreCarriedAsTheCalendarDoes) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2015", "2014-12-31 00:00:00"},  // day 0 of January
        {"2015-06", "2015-05-31 00:00:00"},
        {"2015-13-01", "2016-01-01 00:00:00"},
        {"2015-02-29 24:60:60", "2015-03-02 01:01:00"},
        {"2015-06-01 08:05:09abc", "2015-06-01 08:05:09"},  // leading digits only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_of(times_r::string2time(c.text)), c.expected);
    }
}

TEST_F(TimesTest, YearsBeyondFourDigitsArePrintedWhole) {
    // Twenty characters and more: the text must grow, not overrun.
    for (const char* text : {"12345-06-01 08:05:09", "999999-12-31 23:59:59"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text_of(times_r::string2time(text)), text);
    }
}

TEST_F(TimesTest, UnrepresentableAndGarbageInputStaysSafe) {
    // Too far out for the calendar: an all-zero record and its text.
    const uint64_t far = static_cast<uint64_t>(INT64_MAX);
    const bas::time_info_t t = times_r::get_time_info(far);
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(text_of(far), "00-00-00 00:00:00");
    // Numbers beyond int and texts without numbers convert without fault.
    for (const char* text : {"99999999999999999999-99999999999-2147483647 2147483647:"
                             "2147483647:2147483647",
                             "", "garbage", "T/.:- ", "+7"}) {
        SCOPED_TRACE(text);
        text_of(times_r::string2time(text));
    }
    EXPECT_EQ(times_r::string2time(nullptr), times_r::string2time(""));
}

// Texts are always read as standard time (callers rely on it): in a zone
// with summer time a summer text comes out one hour later than the clock on
// the wall would say.
TEST_F(TimesTest, SummerTextIsReadAsStandardTime) {
    use_zone("Europe/Berlin");
    // 2015-07-01 11:00:00 UTC: 12:00 standard time (UTC+1), 13:00 summer time.
    EXPECT_EQ(times_r::string2time("2015-07-01 12:00:00"), 1435748400u);
    EXPECT_EQ(text_of(1435748400), "2015-07-01 13:00:00");
}

TEST_F(TimesTest, CurrentTimeInSecondsAndMillisecondsAgree) {
    using namespace std::chrono;
    const auto wall_ms = [] {
        return static_cast<uint64_t>(
            duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
    const uint64_t before_s = static_cast<uint64_t>(std::time(nullptr));
    const uint64_t before_ms = wall_ms();
    const uint64_t seconds = times_r::get_local_time();
    const uint64_t millis = times_r::get_sys_millseconds();
    const uint64_t after_ms = wall_ms();
    const uint64_t after_s = static_cast<uint64_t>(std::time(nullptr));
    EXPECT_GE(seconds, before_s);
    EXPECT_LE(seconds, after_s);
    EXPECT_GE(millis, before_ms);
    EXPECT_LE(millis, after_ms);
    // The whole-second clock may read a tick behind the fine one, so right
    // after a second turns the two may name neighbouring seconds.
    EXPECT_LE(seconds, millis / 1000);
    EXPECT_LE(millis / 1000, seconds + 1);
}

}  // namespace
