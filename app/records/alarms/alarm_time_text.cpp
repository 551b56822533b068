/*
 * Uses a literal T both ways. stamp writes it into request times, and display turns the server's T
 * back into a space before parsing, so each kind of text needs only one pattern.
 */
#include "app/records/alarms/alarm_time_text.h"

namespace qv::app {

namespace {

QString stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           t.toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString display(QString text, const QString& pattern, const QDate& today) {
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    // Only the first T is replaced; a text without one is parsed as it stands.
    if (t >= 0) text[t] = QLatin1Char(' ');
    const QDateTime when = QDateTime::fromString(text, pattern);
    if (!when.isValid()) return {};
    if (when.date() == today) return when.toString(QStringLiteral("今天 HH:mm:ss"));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

AlarmWindow alarm_window(const QDateTime& now) {
    // Both ends are stamped from the same now, in now's own time spec.
    return {stamp(now.addSecs(-k_alarm_window_seconds)), stamp(now)};
}

QString system_time_display(const QString& text, const QDate& today) {
    return display(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), today);
}

QString alarm_time_display(const QString& text, const QDate& today) {
    return display(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"), today);
}

}  // namespace qv::app
