#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/shell/traffic/QVDBManager.h"
#include "app/shell/traffic/QVNetStatistics.h"

namespace qv::app {
namespace {

// A database in a fresh folder, interfaces whose readings a test sets, and a
// calendar whose date a test moves.
struct TrafficBench {
    QTemporaryDir dir;
    QVDBManager db{dir.filePath(QVDBManager::kFileName)};
    uint32_t cell = 0;
    uint32_t wifi = 0;
    QDate today{2026, 3, 10};
    QVNetStatistics stats{db, [this] { return cell; }, [this] { return wifi; },
                          [this] { return today; }};
};

TEST(TrafficCounter, FirstLaunchInsertsAZeroRowForToday) {
    TrafficBench b;
    ASSERT_TRUE(b.db.isOpen());
    b.cell = 5000;
    b.stats.initNetStatistics();
    const QVNetStatisticsInfo row = b.db.lastNetStatistics();
    EXPECT_EQ(row.net_id, 1);
    EXPECT_EQ(row.mobile_flow, 0);
    EXPECT_EQ(row.year, 2026);
    EXPECT_EQ(row.month, 3);
    EXPECT_EQ(row.weekday, 3);  // Tuesday
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 0u);
}

TEST(TrafficCounter, LaunchOnTheSameDayContinuesAndANewDayStartsAtZero) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    {
        QVDBManager db(path);
        db.insertNetStatisticsInfo(700, 900, trafficDayOf(QDate(2026, 3, 10)));
    }
    QVDBManager db(path);
    uint32_t cell = 100, wifi = 10;
    QDate today(2026, 3, 10);
    QVNetStatistics stats(
        db, [&] { return cell; }, [&] { return wifi; }, [&] { return today; });
    stats.rebase();
    cell = 150;
    wifi = 40;
    stats.initNetStatistics();
    EXPECT_EQ(stats.GetmyCurDayFlow3G(), 750u);
    EXPECT_EQ(stats.GetmyCurDayFlowWifi(), 930u);
    EXPECT_EQ(db.lastNetStatistics().mobile_flow, 750);

    cell = 250;
    stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(stats.GetmyCurDayFlow3G(), 850u);
    EXPECT_EQ(db.lastNetStatistics().mobile_flow, 850);

    // The day turns: the old row keeps its last counts, a zero row starts.
    today = today.addDays(1);
    cell = 300;
    stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(stats.GetmyCurDayFlow3G(), 0u);
    const QVNetStatisticsInfo last = db.lastNetStatistics();
    EXPECT_EQ(last.net_id, 2);
    EXPECT_EQ(last.mobile_flow, 0);
    EXPECT_EQ(last.weekday, 4);
    EXPECT_EQ(stats.GetmymonthNetFlow3G(), 850u);
    EXPECT_EQ(stats.GetmyweekNetFlow3G(), 850u);
}

TEST(TrafficCounter, AReadingBelowItsBaseCountsAsARestart) {
    const struct {
        uint32_t base, reading, delta;
    } cases[] = {
        {100, 150, 50},
        {0xFFFFFF00u, 0x10, 0x10},  // wrapped or reset: never ~4 GB
        {5000, 0, 0},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVNetStatistics::deltaSince(c.base, c.reading), c.delta) << c.base;

    TrafficBench b;
    b.stats.initNetStatistics();
    b.cell = 4000;
    b.stats.QVnetStatisticsTimeInterval5s();
    b.cell = 300;  // the interface came back up and counts from 0
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 4300u);
}

TEST(TrafficCounter, LargeReadingsArePositiveAndSumsAreSixtyFourBit) {
    TrafficBench b;
    b.stats.initNetStatistics();
    b.cell = 0x80000000u;  // 2^31
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 0x80000000u);
    b.cell = 0xFFFFFFFFu;
    b.stats.QVnetStatisticsTimeInterval5s();
    b.cell = 0x7FFFFFFFu;
    b.stats.QVnetStatisticsTimeInterval5s();
    const uint64_t expected = 0xFFFFFFFFull + 0x7FFFFFFFull;
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), expected);
    EXPECT_EQ(b.db.lastNetStatistics().mobile_flow, static_cast<int64_t>(expected));
    EXPECT_EQ(b.stats.GetmymonthNetFlow3G(), expected);
}

TEST(TrafficCounter, ClearingZeroesOnlyTheStoredMonth) {
    TrafficBench b;
    b.db.insertNetStatisticsInfo(11, 22, trafficDayOf(QDate(2026, 2, 27)));
    b.db.insertNetStatisticsInfo(33, 44, trafficDayOf(QDate(2026, 3, 2)));
    b.stats.initNetStatistics();
    b.cell = 500;
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmymonthNetFlow3G(), 533u);

    b.stats.CleanNetStatisticsInfo();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 0u);
    EXPECT_EQ(b.db.SumFlowOf3Gmonth(2026, 3), 0u);
    EXPECT_EQ(b.db.SumFlowOfWifimonth(2026, 3), 0u);
    EXPECT_EQ(b.db.SumFlowOf3Gmonth(2026, 2), 11u);
    EXPECT_EQ(b.db.SumFlowOfWifimonth(2026, 2), 22u);
}

TEST(TrafficCounter, WeekSumsKeepToTheStoredMonth) {
    TrafficBench b;
    // Week 10 of 2026 runs from Sunday 1 March; 28 February is in week 9.
    b.today = QDate(2026, 3, 3);
    b.db.insertNetStatisticsInfo(1, 0, trafficDayOf(QDate(2026, 3, 1)));
    b.db.insertNetStatisticsInfo(10, 0, trafficDayOf(QDate(2026, 3, 2)));
    b.stats.initNetStatistics();
    EXPECT_EQ(b.stats.GetmyweekNetFlow3G(), 11u);
    EXPECT_EQ(b.db.SumFlowOf3Gweek(2026, 2, 10), 0u);
}

TEST(TrafficDatabase, AnUnopenableFileFailsQuietly) {
    QVDBManager db("/nonexistent-folder/for/sure/QVdatabase.rdb");
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.insertNetStatisticsInfo(1, 2, {2026, 1, 1, 5}));
    EXPECT_EQ(db.lastNetStatistics().net_id, 0);
    EXPECT_EQ(db.SumFlowOf3Gmonth(2026, 1), 0u);
}

}  // namespace
}  // namespace qv::app
