#include "app/shell/traffic/traffic_day.h"

namespace qv::app {
namespace {

// Qt numbers Monday 1 .. Sunday 7; the rows use Sunday 1 .. Saturday 7.
int sundayFirstWeekday(const QDate& date) {
    return date.dayOfWeek() % 7 + 1;
}

int weekOfYear(const QDate& date) {
    // The Saturday that closes this date's week: when it lies in the next
    // year, the week holds that year's 1 January and is its week 1.
    const QDate weekEnd = date.addDays(7 - sundayFirstWeekday(date));
    if (weekEnd.year() > date.year()) return 1;
    const int jan1Offset = sundayFirstWeekday(QDate(date.year(), 1, 1)) - 1;
    return (date.dayOfYear() - 1 + jan1Offset) / 7 + 1;
}

}  // namespace

QVTrafficDay trafficDayOf(const QDate& date) {
    return {date.year(), date.month(), weekOfYear(date), sundayFirstWeekday(date)};
}

}  // namespace qv::app
