// Local recording file names: the calendar year and a device name that stays
// one path component.

#include "app/live/player/record_file_name.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace qv::player;

namespace {
QDateTime at(int y, int m, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), QTimeZone::utc());
}
}  // namespace

TEST(RecordFileName, FolderTimeAndName) {
    EXPECT_EQ(record_file_name("/v/LocalVideoFile", at(2024, 3, 5, 7, 8, 9), "大门"),
              QStringLiteral("/v/LocalVideoFile/2024-03-05_07:08:09_大门.qvv"));
    EXPECT_EQ(record_file_name("/v", at(2024, 3, 5, 7, 8, 9), ""),
              QStringLiteral("/v/2024-03-05_07:08:09_NULL.qvv"));
}

TEST(RecordFileName, CalendarYearAroundNewYear) {
    // 2024-12-30 lies in ISO week 1 of 2025, and 2021-01-01 in week 53 of
    // 2020: a week-based year would name both wrongly.
    EXPECT_TRUE(
        record_file_name("/v", at(2024, 12, 30, 23, 0, 0), "a").startsWith("/v/2024-12-30_"));
    EXPECT_TRUE(record_file_name("/v", at(2021, 1, 1, 0, 0, 0), "a").startsWith("/v/2021-01-01_"));
}

TEST(RecordFileName, DeviceNameStaysOnePathComponent) {
    struct {
        QString in, out;
    } cases[] = {
        {"../../etc/passwd", "_.._etc_passwd"},
        {"a/b", "a_b"},
        {QString("x") + QChar(u'\0') + "y", "x_y"},
        {".hidden", "hidden"},
        {"...", "NULL"},
        {"cam.1", "cam.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_device_name(c.in), c.out) << c.in.toStdString();
    const QString name = record_file_name("/v", at(2024, 1, 2, 3, 4, 5), "../x");
    EXPECT_EQ(name.count('/'), 2);
    EXPECT_EQ(name, QStringLiteral("/v/2024-01-02_03:04:05__x.qvv"));
}
