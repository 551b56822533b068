// What the patrol and counting screens decide, apart from their views: the
// item-name rule, the bars, the date-range panel, the counting chart's
// figures, the history rows and the camera picker's rows.
#include <gtest/gtest.h>

#include "app/records/patrol/QVDateRangeChoice.h"
#include "app/records/patrol/patrol_bar.h"
#include "app/records/patrol/patrol_camera_list.h"
#include "app/records/patrol/patrol_history_list.h"
#include "app/records/patrol/patrol_item_name.h"
#include "app/records/patrol/pedestrian_series.h"

namespace {

// By the rows, a trailing blank is trimmed before sending while an inner blank stays, and a hyphen
// is refused. U+4E00 and U+9FFF are refused while U+4E01 passes. Nine characters, only blanks, or
// nothing get the length message, while eight pass. A name equal to an existing one after trimming
// is refused as a duplicate, and the comparison is case-sensitive, as ABC against abc shows.
TEST(PatrolItemName, Rule) {
    const QStringList existing{QStringLiteral("卫生"), "abc"};
    struct Case {
        QString typed;
        QString sent;  // empty: refused with message
        QString message;
    } cases[] = {
        {QStringLiteral("门店 1"), QStringLiteral("门店 1"), {}},
        {QStringLiteral("门店1 "), QStringLiteral("门店1"), {}},  // sent without the blank
        {QStringLiteral("a-b"), {}, QStringLiteral("请输入中文、数字或英文的组合")},
        {QStringLiteral("\u4E00店"), {}, QStringLiteral("请输入中文、数字或英文的组合")},
        {QStringLiteral("\u9FFF"), {}, QStringLiteral("请输入中文、数字或英文的组合")},
        {QStringLiteral("abcdefghi"), {}, QStringLiteral("请输入不多于八个字符，不接受空字符！")},
        {QStringLiteral("   "), {}, QStringLiteral("请输入不多于八个字符，不接受空字符！")},
        {QStringLiteral(""), {}, QStringLiteral("请输入不多于八个字符，不接受空字符！")},
        {QStringLiteral("一二三四五六七八"), {}, QStringLiteral("请输入中文、数字或英文的组合")},
        {QStringLiteral("丁二三四五六七八"), QStringLiteral("丁二三四五六七八"), {}},
        {QStringLiteral("卫生 "), {}, QStringLiteral("已经存在的巡查项，请重新输入")},
        {QStringLiteral("ABC"), QStringLiteral("ABC"), {}},  // names compare exactly
    };
    for (const auto& c : cases) {
        const auto check = checkPatrolItemName(c.typed, existing);
        // The table marks a refusal by an empty sent name, so accepted is expected exactly when
        // sent is non-empty.
        EXPECT_EQ(check.accepted, !c.sent.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(check.name, c.sent) << c.typed.toStdString();
        EXPECT_EQ(check.message, c.message) << c.typed.toStdString();
    }
}

// The widths fit 23 + 180 × count / max with integer division: 3 of 6 gives 23 + 90 = 113, and 6
// of 6 gives 203. A max of 0 gives the bare 23 instead of dividing. Pictures repeat every ten, so
// index 10 uses index 0's picture and 15 uses 5's.
TEST(PatrolBar, WidthsAndPicturesWrapPastTheTenth) {
    EXPECT_EQ(patrolBarWidth(3, 6), 113);
    EXPECT_EQ(patrolBarWidth(6, 6), 203);
    EXPECT_EQ(patrolBarWidth(0, 6), 23);
    EXPECT_EQ(patrolBarWidth(5, 0), 23);
    EXPECT_EQ(patrolBarWidth(1, 3), 83);  // 180 / 3, truncated products
    EXPECT_EQ(patrolBarPicture(0), "inspect_record_length_red.png");
    EXPECT_EQ(patrolBarPicture(9), "inspect_record_length_azure.png");
    EXPECT_EQ(patrolBarPicture(10), patrolBarPicture(0));
    EXPECT_EQ(patrolBarPicture(15), "inspect_record_length_yellow.png");
}

TEST(DateRangeChoice, OneDayARangeInEitherOrderAndCancel) {
    // false makes the record screen's panel, which has no span limit, as the next test shows.
    QVDateRangeChoice panel(false);
    panel.open();
    // In single mode a tap offers cancel, confirm and choose-range, in that order.
    EXPECT_EQ(panel.tap({2026, 12, 3}), (QStringList{"取消", "确定", "选择时间段"}));
    EXPECT_EQ(panel.answer(QVDateRangeChoice::Confirm), QVDateRangeChoice::Outcome::Chosen);
    // A single day becomes a range from its first second to its last, with the date alone as
    // subtitle.
    EXPECT_EQ(panel.range().startTime, "2026-12-03T00:00:00");
    EXPECT_EQ(panel.range().endTime, "2026-12-03T23:59:59");
    EXPECT_EQ(panel.range().subtitle, "2026-12-03");

    panel.open();
    panel.tap({2026, 12, 3});
    EXPECT_EQ(panel.answer(QVDateRangeChoice::ChooseRange), QVDateRangeChoice::Outcome::RangeMode);
    // After choose-range, the next tap offers only cancel and confirm.
    EXPECT_EQ(panel.tap({2026, 12, 1}), (QStringList{"取消", "确定"}));
    EXPECT_EQ(panel.answer(QVDateRangeChoice::Confirm), QVDateRangeChoice::Outcome::Chosen);
    // The second tap was the earlier day, yet start and end come out in date order.
    EXPECT_EQ(panel.range().startTime, "2026-12-01T00:00:00");
    EXPECT_EQ(panel.range().endTime, "2026-12-03T23:59:59");
    EXPECT_EQ(panel.range().subtitle, QStringLiteral("2026-12-01至2026-12-03"));
    // showSegment turns on once a range has been chosen.
    EXPECT_TRUE(panel.showSegment());

    panel.open();  // the same day twice is a range of the day to itself
    panel.tap({2026, 12, 5});
    panel.answer(QVDateRangeChoice::ChooseRange);
    panel.tap({2026, 12, 5});
    panel.answer(QVDateRangeChoice::Confirm);
    EXPECT_EQ(panel.range().subtitle, QStringLiteral("2026-12-05至2026-12-05"));

    panel.open();  // cancel keeps the range and ends range mode
    panel.tap({2026, 12, 9});
    panel.answer(QVDateRangeChoice::ChooseRange);
    panel.tap({2026, 12, 10});
    // Cancelling midway leaves the last chosen range and the segment as they were.
    EXPECT_EQ(panel.answer(QVDateRangeChoice::Cancel), QVDateRangeChoice::Outcome::Cancelled);
    EXPECT_TRUE(panel.showSegment());
    EXPECT_EQ(panel.range().subtitle, QStringLiteral("2026-12-05至2026-12-05"));
}

TEST(DateRangeChoice, TheCountingScreenTakesThirtyDaysApartAndRefusesThirtyOne) {
    // true makes the counting screen's panel, which allows ends up to 30 days apart. 1 to 31 March
    // passes in either order. 1 March to 1 April is 31 days, so it is refused and leaves the
    // earlier range. 1 February to 3 March 2027 is 28 + 2 = 30 days, so it passes.
    QVDateRangeChoice panel(true);
    auto range = [&](QDate a, QDate b) {
        panel.open();
        panel.tap(a);
        panel.answer(QVDateRangeChoice::ChooseRange);
        panel.tap(b);
        return panel.answer(QVDateRangeChoice::Confirm);
    };
    // Across the spring clock change too: days count, not seconds.
    EXPECT_EQ(range({2026, 3, 1}, {2026, 3, 31}), QVDateRangeChoice::Outcome::Chosen);
    EXPECT_EQ(range({2026, 3, 31}, {2026, 3, 1}), QVDateRangeChoice::Outcome::Chosen);
    EXPECT_EQ(range({2026, 3, 1}, {2026, 4, 1}), QVDateRangeChoice::Outcome::Refused);
    EXPECT_EQ(panel.range().subtitle, QStringLiteral("2026-03-01至2026-03-31"));  // unchanged
    EXPECT_EQ(range({2027, 2, 1}, {2027, 3, 3}), QVDateRangeChoice::Outcome::Chosen);
    // The record screen's panel accepts a span of months.
    QVDateRangeChoice record(false);
    record.open();
    record.tap({2026, 1, 1});
    record.answer(QVDateRangeChoice::ChooseRange);
    record.tap({2026, 6, 1});
    EXPECT_EQ(record.answer(QVDateRangeChoice::Confirm), QVDateRangeChoice::Outcome::Chosen);
}

QDateTime at(const char* text) {
    // Text without an offset parses as local time, so the chart's day boundaries follow the local
    // zone.
    return QDateTime::fromString(text, Qt::ISODate);
}

// Each day gets one label, the two-digit day of the month, and days without a record get zero.
// Totals are summed per series: in is 5 + 2 = 7, out is 3 + 7 = 10.
TEST(PedestrianChart, SeriesLabelsAndTotals) {
    const QVPatrolRecords counts{{"2026-12-01T00:00:00", "5", "3"},
                                 {"2026-12-03T00:00:00", "2", "7"}};
    const auto c = pedestrianChart(counts, at("2026-12-01T00:00:00"), at("2026-12-03T23:59:59"));
    EXPECT_EQ(c.dayLabels, (QStringList{"01", "02", "03"}));
    EXPECT_EQ(c.inSeries, (QStringList{"5", "0", "2"}));
    EXPECT_EQ(c.outSeries, (QStringList{"3", "0", "7"}));
    EXPECT_EQ(c.totals, QStringLiteral("总计进：7（人）；出：10（人）"));

    // The six value labels run from the smallest to the largest value over both series in five
    // equal steps. 0 to 10 steps by 2, and 3 to 13 steps by (13 − 3) / 5 = 2, so the axis need not
    // start at zero.
    auto labels = [](QVPatrolRecords days) {
        return pedestrianChart(days, at("2026-12-01T00:00:00"), at("2026-12-02T23:59:59"))
            .valueLabels;
    };
    EXPECT_EQ(labels({{"2026-12-01T00:00:00", "0", "10"}}),
              (QStringList{"0", "2", "4", "6", "8", "10"}));
    EXPECT_EQ(labels({{"2026-12-01T00:00:00", "3", "13"}, {"2026-12-02T00:00:00", "5", "6"}}),
              (QStringList{"3", "5", "7", "9", "11", "13"}));
    // Every value alike: a flat axis, not a division by zero.
    const auto flat = pedestrianChart(
        QVPatrolRecords{{"2026-12-01T00:00:00", "4", "4"}, {"2026-12-02T00:00:00", "4", "4"}},
        at("2026-12-01T00:00:00"), at("2026-12-02T23:59:59"));
    EXPECT_EQ(flat.step, 0);
    EXPECT_EQ(flat.valueLabels, (QStringList{"4", "4", "4", "4", "4", "4"}));

    // A failed fetch still gives a zero for every day and a default axis of 0 to 25 in steps of 5.
    // A start after the end gives no days at all.
    const auto failed =
        pedestrianChart(std::nullopt, at("2026-12-01T00:00:00"), at("2026-12-03T23:59:59"));
    EXPECT_EQ(failed.inSeries, (QStringList{"0", "0", "0"}));
    EXPECT_EQ(failed.valueLabels, (QStringList{"0", "5", "10", "15", "20", "25"}));
    EXPECT_EQ(failed.totals, QStringLiteral("总计进：0（人）；出：0（人）"));
    EXPECT_TRUE(pedestrianChart(std::nullopt, at("2026-12-03T00:00:00"), at("2026-12-01T00:00:00"))
                    .inSeries.isEmpty());
}

TEST(PedestrianChart, DaysOfTwoMonthsKeepTheirOwnValues) {
    // 1 February to 3 March: the 1st of each month is its own day.
    const QVPatrolRecords counts{{"2027-02-01T00:00:00", "11", "1"},
                                 {"2027-03-01T00:00:00", "22", "2"},
                                 {"2027-03-01T12:00:00", "23", "3"}};  // a later count wins
    // 1 February to 3 March 2027 is 31 days, and index 28 is 1 March because February has 28 days.
    // Index 28 carries the label 01 just like index 0, so values are matched by full date, not by
    // label.
    const auto c = pedestrianChart(counts, at("2027-02-01T00:00:00"), at("2027-03-03T23:59:59"));
    ASSERT_EQ(c.inSeries.size(), 31);
    EXPECT_EQ(c.inSeries.first(), "11");
    EXPECT_EQ(c.inSeries.at(28), "23");
    EXPECT_EQ(c.dayLabels.at(28), "01");
    EXPECT_EQ(c.inSeries.at(1), "0");
}

TEST(PedestrianChart, OneLabelPerCalendarDayAcrossTheClockChange) {
    // TZ moves the local zone to one whose spring clock change falls inside the range, and each
    // calendar day still gets exactly one label, none doubled or skipped.
    qputenv("TZ", "Europe/Berlin");
    const QDateTime start(QDate(2026, 3, 27), QTime(0, 0));
    const QDateTime end(QDate(2026, 3, 31), QTime(23, 59, 59));
    EXPECT_EQ(pedestrianChart(QVPatrolRecords{}, start, end).dayLabels,
              (QStringList{"27", "28", "29", "30", "31"}));
    // Clearing TZ keeps the zone from leaking into later tests.
    qunsetenv("TZ");
}

TEST(PatrolHistoryList, FilterOrderAndPaging) {
    const QStringList items{"A", "AB"};
    // Records are positional fields: the fifth holds the item text and the sixth holds the time.
    const QVPatrolRecord r1{"1", "", "t1", "u1", "XAY", "2026-12-01T10:00:00.123"};
    const QVPatrolRecord r2{"2", "", "t2", "u2", "deleted", "2026-12-02T10:00:00"};
    const QVPatrolRecord r3{"3", "", "t3", "u3", "deleted,AB", "2026-12-03"};
    const QVPatrolRecord shortRecord{"4"};
    QVPatrolHistoryList list;
    list.firstPage(QVPatrolRecords{r1, r2, r3, shortRecord}, items);
    // r2, whose item text matches neither item, is left out, and so is the one-field record. XAY
    // is kept with items A and AB.
    EXPECT_EQ(list.rows(), (QVPatrolRecords{r1, r3}));
    // The T becomes a blank and fractional seconds are dropped, while a date-only time stays as it
    // is. A record too short to have a time gives an empty string, as does any field past its end.
    EXPECT_EQ(QVPatrolHistoryList::timeText(r1), "2026-12-01 10:00:00");
    EXPECT_EQ(QVPatrolHistoryList::timeText(r3), "2026-12-03");
    EXPECT_EQ(QVPatrolHistoryList::timeText(shortRecord), "");
    EXPECT_EQ(QVPatrolHistoryList::field(shortRecord, 3), "");

    const QVPatrolRecord fresh{"5", "", "t5", "u5", "A", "2026-12-04T00:00:00"};
    // A newer page goes on top, and a record already shown is not added again, so the same page
    // twice changes nothing.
    list.newerPage(QVPatrolRecords{fresh, r1}, items);
    list.newerPage(QVPatrolRecords{fresh, r1}, items);
    EXPECT_EQ(list.rows(), (QVPatrolRecords{fresh, r1, r3}));

    // Neither an empty page nor a failed page advances the page index. A page with rows does
    // advance it, and its rows are filtered and appended after the existing ones.
    list.nextPage(QVPatrolRecords{}, items);
    list.nextPage(std::nullopt, items);
    EXPECT_EQ(list.pageIndex(), 1u);
    const QVPatrolRecord older{"6", "", "t6", "u6", "AB", "2026-11-01T00:00:00"};
    list.nextPage(QVPatrolRecords{older, r2}, items);
    EXPECT_EQ(list.pageIndex(), 2u);
    EXPECT_EQ(list.rows().last(), older);

    // With no items to match, the first page shows no rows.
    list.firstPage(QVPatrolRecords{r1}, {});  // no items: nothing shown
    EXPECT_TRUE(list.rows().isEmpty());
}

TEST(PatrolCameraList, RowsKeepTheirOwnSerialNumbers) {
    // The list starts with an all-devices row that has an empty serial, then one row per camera.
    // The two cameras sharing a name keep separate rows and serials. Search matches names, not
    // serials, and the all-devices row is searched too.
    QVPatrolCameraList cameras({{"门口", "SN1"}, {"门口", "SN2"}, {"仓库", "SN3"}});
    ASSERT_EQ(cameras.rows().size(), 4);
    EXPECT_EQ(cameras.rows().at(0), (QVPatrolCameraRow{QStringLiteral("所有设备"), ""}));
    EXPECT_EQ(cameras.rows().at(1).sn, "SN1");
    EXPECT_EQ(cameras.rows().at(2).sn, "SN2");
    EXPECT_TRUE(cameras.search("SN3").isEmpty());
    EXPECT_EQ(cameras.search(QStringLiteral("设备")).size(), 1);
    EXPECT_EQ(cameras.search(QStringLiteral("门")).size(), 2);
}

}  // namespace
