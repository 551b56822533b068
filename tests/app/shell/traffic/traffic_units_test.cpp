/*
 * Checks byte-count formatting and the calendar split of traffic days against tables of edge
 * cases. Counts below 1024 print as bytes, then as KB, MB and GB with one, two and three decimals,
 * with GB as the top unit. Weeks start on Sunday, which is weekday 1.
 */
#include "app/shell/traffic/traffic_units.h"

#include <gtest/gtest.h>

#include "app/shell/traffic/traffic_day.h"

namespace qv::app {
namespace {

TEST(TrafficUnits, EachUnitAtItsEdges) {
    const struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1.0KB"},
        {1048575, "1024.0KB"},
        {1048576, "1.00MB"},
        {1073741823, "1024.00MB"},
        {1073741824, "1.000GB"},
        {2147483648ull, "2.000GB"},
        {5ull << 40, "5120.000GB"},
    };
    // 1048575 bytes is 1023.999 KB, which rounds to 1024.0KB and stays in KB rather than moving up
    // to MB.
    for (const auto& c : cases) EXPECT_EQ(bytesToAvaiUnit(c.count), c.text) << c.count;
}

TEST(TrafficDay, SundayIsOneAndWeekOneHoldsFirstJanuary) {
    const struct {
        QDate date;
        QVTrafficDay day;
    } cases[] = {
        // 2026-01-01 is a Thursday: week 1 runs from Sunday 2025-12-28.
        {QDate(2026, 1, 1), {2026, 1, 1, 5}},
        {QDate(2026, 1, 3), {2026, 1, 1, 7}},
        {QDate(2026, 1, 4), {2026, 1, 2, 1}},
        {QDate(2025, 12, 27), {2025, 12, 52, 7}},
        {QDate(2025, 12, 28), {2025, 12, 1, 1}},
        {QDate(2025, 12, 31), {2025, 12, 1, 4}},
        // 2023-01-01 is a Sunday, so week 1 starts on it.
        {QDate(2023, 1, 1), {2023, 1, 1, 1}},
        {QDate(2023, 1, 7), {2023, 1, 1, 7}},
        {QDate(2023, 1, 8), {2023, 1, 2, 1}},
        // 2022-12-31 is a Saturday whose week does not reach into 2023.
        {QDate(2022, 12, 31), {2022, 12, 53, 7}},
    };
    for (const auto& c : cases) {
        // Week 1 is the Sunday-started week that holds 1 January, so 2025-12-28 to 31 keep year
        // 2025 and month 12 but get week 1.
        const QVTrafficDay got = trafficDayOf(c.date);
        EXPECT_EQ(got, c.day) << c.date.toString(Qt::ISODate).toStdString() << " got week "
                              << got.week << " weekday " << got.weekday;
    }
}

}  // namespace
}  // namespace qv::app
