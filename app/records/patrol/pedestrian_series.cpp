/*
 * Builds the pedestrian chart from day count records. The range is split into local calendar days,
 * and each series looks up a day's value by the first ten characters of the record's date field.
 * The totals sum both series, and the value axis runs from the smallest to the largest value in
 * five equal steps.
 */
#include "app/records/patrol/pedestrian_series.h"

#include <QMap>
#include <algorithm>

#include "app/records/patrol/patrol_reply.h"

namespace {
constexpr int k_value_label_steps = 5;
// Labels of an axis with nothing above zero.
const QStringList k_empty_axis = {"0", "5", "10", "15", "20", "25"};

long long value_of(const QString& text) {
    return qv::patrol::integer_value(text.toStdString());
}
}  // namespace

QList<QDateTime> pedestrianDays(const QDateTime& start, const QDateTime& end) {
    QList<QDateTime> days;
    if (!start.isValid() || !end.isValid()) return days;
    // Each day is start plus k days, keeping start's time of day. For a start at midnight on the
    // 1st and an end at midnight on the 4th, this gives the 1st, 2nd and 3rd; an invalid bound
    // gives no days.
    for (int k = 0;; ++k) {
        const QDateTime day = start.addDays(k);
        if (!(day < end)) break;
        days << day;
    }
    return days;
}

QStringList dataByPedestrianCountings(const QVPatrolRecords& counts, int position,
                                      const QDateTime& start, const QDateTime& end) {
    QMap<QString, QString> byDate;
    for (const auto& count : counts)
        if (count.size() > position && !count.isEmpty())
            byDate[count.at(0).left(10)] = count.at(position);
    QStringList series;
    for (const QDateTime& day : pedestrianDays(start, end))
        series << byDate.value(day.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("0"));
    return series;
}

QString totalCountingsByInData(const QStringList& in, const QStringList& out) {
    long long ins = 0, outs = 0;
    for (const auto& v : in) ins += value_of(v);
    for (const auto& v : out) outs += value_of(v);
    return QStringLiteral("总计进：%1（人）；出：%2（人）").arg(ins).arg(outs);
}

QVPedestrianChart pedestrianChart(const std::optional<QVPatrolRecords>& counts,
                                  const QDateTime& start, const QDateTime& end) {
    QVPedestrianChart c;
    const QVPatrolRecords none;
    const QVPatrolRecords& days = counts ? *counts : none;
    c.inSeries = dataByPedestrianCountings(days, 1, start, end);
    c.outSeries = dataByPedestrianCountings(days, 2, start, end);
    c.totals = totalCountingsByInData(c.inSeries, c.outSeries);
    for (const QDateTime& day : pedestrianDays(start, end))
        c.dayLabels << day.toString(QStringLiteral("dd"));

    long long largest = 0;
    // smallest starts from the first in value rather than 0, so when every value is above zero the
    // axis begins at the lowest value of either series.
    long long smallest = c.inSeries.isEmpty() ? 0 : value_of(c.inSeries.first());
    for (const auto* series : {&c.inSeries, &c.outSeries})
        for (const auto& v : *series) {
            largest = std::max(largest, value_of(v));
            smallest = std::min(smallest, value_of(v));
        }
    c.largest = static_cast<double>(largest);
    c.smallest = static_cast<double>(smallest);
    c.step = (c.largest - c.smallest) / k_value_label_steps;
    // Labels are truncated to whole numbers. E.g. values from 3 to 10 give a step of 1.4 and the
    // labels 3, 4, 5, 7, 8, 10. When nothing is above zero, the fixed 0 to 25 labels are used
    // instead.
    if (largest <= 0) {
        c.valueLabels = k_empty_axis;
    } else {
        for (int i = 0; i <= k_value_label_steps; ++i)
            c.valueLabels << QString::number(static_cast<long long>(c.smallest + i * c.step));
    }
    return c;
}
