#pragma once
// The pedestrian-counting chart's figures: one value per day of the range
// for people in and out, the day and value axis labels, and the totals.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "app/records/patrol/QVShopPatrol.h"

struct QVPedestrianChart {
    QStringList dayLabels;  // day of the month, "dd"
    QStringList inSeries, outSeries;
    QStringList valueLabels;  // six labels, smallest first
    double largest = 0, smallest = 0, step = 0;
    QString totals;
};

// The days of the range: start, start + 1 day, ... while before end,
// stepping by calendar days in local time.
QList<QDateTime> pedestrianDays(const QDateTime& start, const QDateTime& end);

// The series of position (1 in, 2 out) of the day counts: each day's count,
// matched by its whole date "yyyy-MM-dd" (a later count of the same date
// wins), "0" for a day without one.
QStringList dataByPedestrianCountings(const QVPatrolRecords& counts, int position,
                                      const QDateTime& start, const QDateTime& end);

QString totalCountingsByInData(const QStringList& in, const QStringList& out);

// Everything the chart shows for the day counts of a range (none when the
// request failed).
QVPedestrianChart pedestrianChart(const std::optional<QVPatrolRecords>& counts,
                                  const QDateTime& start, const QDateTime& end);
