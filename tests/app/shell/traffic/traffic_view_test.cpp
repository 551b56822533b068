/*
 * Drives the traffic service and its statistics view on screen, with fake interface readings and a
 * fixed date of 2026-03-10. The fixture seeds a February row and starts the service. The first
 * test starts the sampling timer, moves the test clock past one sample and reads the labels, then
 * clears through the confirmation alert and checks the database. A second test reads the stored
 * rows with the sqlite3 tool.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "app/shell/traffic/QVNetStatisticsView.h"
#include "app/shell/traffic/QVTrafficService.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using namespace std::chrono_literals;

class TrafficViewTest : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        db = std::make_unique<QVDBManager>(home() + "/QVdatabase.rdb");
        service = std::make_unique<QVTrafficService>(
            *db,
            [this] {
                return InterfaceReadings{{"wwan0", cell}};
            },
            [this] {
                return InterfaceReadings{{"wlan0", wifi}};
            },
            [] { return QDate(2026, 3, 10); });
        db->insertNetStatisticsInfo(1000, 2000, trafficDayOf(QDate(2026, 2, 20)));
        service->initNetStatistics();
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        // The service goes before the database it was built from.
        service.reset();
        db.reset();
    }
    uint64_t cell = 0;
    uint64_t wifi = 0;
    std::unique_ptr<QVDBManager> db;
    std::unique_ptr<QVTrafficService> service;
};

TEST_F(TrafficViewTest, CountsShowRefreshAndClear) {
    clock();
    service->StartnetstatisticsTimer();
    ASSERT_TRUE(wait_until([&] { return service->timerRunning(); }));
    auto* view = show(new QVNetStatisticsView(*service));
    // With cell at 1048575 bytes and wifi at 1536, one sample shows 1024.0KB and 1.5KB in the day,
    // week and month labels checked below.
    cell = 1048575;
    wifi = 1536;
    clock().advance(QVTrafficService::kSampleInterval);
    clock().advance(1s);  // the 3-second label refresh has run by now
    EXPECT_EQ(text("labDayflow3G"), "1024.0KB");
    EXPECT_EQ(text("labDayflowWifi"), "1.5KB");
    EXPECT_EQ(text("labMonthflow3G"), "1024.0KB");
    EXPECT_EQ(text("labWeekflowWifi"), "1.5KB");
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/traffic.png");

    ASSERT_TRUE(click("btnCleanNetStatistics"));
    EXPECT_EQ(text("alert_message"), "确定要清空网络统计数据?");
    ASSERT_TRUE(click("alert_button_1"));
    EXPECT_EQ(text("labDayflow3G"), "0B");
    // Clearing empties only the current month: February's seeded 1000 bytes remain.
    EXPECT_EQ(db->SumFlowOf3Gmonth(2026, 3), 0u);
    EXPECT_EQ(db->SumFlowOf3Gmonth(2026, 2), 1000u);

    view->BtnGoBack();
    EXPECT_FALSE(view->refreshing());
    service->StopnetstatisticsTimer();
    EXPECT_FALSE(service->timerRunning());
}

TEST_F(TrafficViewTest, TheDatabaseIsReadableWithTheSqliteTool) {
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    // The test is skipped, not failed, where sqlite3 is not installed.
    if (tool.isEmpty()) GTEST_SKIP() << "no sqlite3 tool";
    cell = 4096;
    service->StartnetstatisticsTimer();
    ASSERT_TRUE(wait_until([&] { return service->timerRunning(); }));
    QProcess p;
    p.start(tool, {db->databasePath(),
                   "select Mobile_flow, Wifi_flow, Year, Month, Week, Weekday, Reserve from "
                   "QVNetStatisticsInfo order by id"});
    ASSERT_TRUE(p.waitForFinished(20000));
    // Row two is 2026-03-10, a Tuesday (weekday 3) in week 11. Row one is Friday 2026-02-20, in
    // week 8 with weekday 6.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              "1000|2000|2026|2|8|6|0\n0|0|2026|3|11|3|0\n");
    service->StopnetstatisticsTimer();
}

}  // namespace
}  // namespace qv::app
