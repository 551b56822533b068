#pragma once
// The times of the alarm and message lists: the window the alarm history is
// asked for, and the display form of the server's time texts.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qv::app {

// The alarm history covers the last 90 days.
inline constexpr qint64 k_alarm_window_seconds = 7'776'000;

struct AlarmWindow {
    QString start;  // "yyyy-MM-ddTHH:mm:ss.zzz", local time
    QString end;
};

AlarmWindow alarm_window(const QDateTime& now);

// A system message's "Dtime" ("yyyy-MM-ddTHH:mm:ss.SSS") and an alarm's
// ("yyyy-MM-ddTHH:mm:ss") in their display form: "今天 HH:mm:ss" on today,
// else "yyyy-MM-dd HH:mm:ss"; empty when the text does not fit its pattern.
QString system_time_display(const QString& text, const QDate& today);
QString alarm_time_display(const QString& text, const QDate& today);

}  // namespace qv::app
