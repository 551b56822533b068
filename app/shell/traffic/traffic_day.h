#pragma once
// The calendar day a traffic row belongs to. One rule, fixed here so rows
// written on any machine match: weeks start on Sunday, weekday 1 is Sunday
// and 7 Saturday, week 1 of a year is the week that holds 1 January (so the
// last days of December may already be in week 1 of the next year, while
// their Year and Month stay December's).
#include <QDate>

namespace qv::app {

struct QVTrafficDay {
    int year = 0;
    int month = 0;    // 1..12
    int week = 0;     // 1..53
    int weekday = 0;  // 1 = Sunday .. 7 = Saturday

    bool operator==(const QVTrafficDay&) const = default;
};

QVTrafficDay trafficDayOf(const QDate& date);

}  // namespace qv::app
