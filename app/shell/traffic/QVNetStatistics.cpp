#include "app/shell/traffic/QVNetStatistics.h"

#include <utility>

namespace qv::app {

QVNetStatistics::QVNetStatistics(QVDBManager& db, Reading cellular, Reading wifi, Today today)
    : db_(db), cellular_(std::move(cellular)), wifi_(std::move(wifi)), today_(std::move(today)) {}

void QVNetStatistics::rebase() {
    myBaseNetFlow3G_.reset(cellular_());
    myBaseNetFlowWifi_.reset(wifi_());
}

void QVNetStatistics::initNetStatistics() {
    const uint64_t cellDelta = myBaseNetFlow3G_.advance(cellular_());
    const uint64_t wifiDelta = myBaseNetFlowWifi_.advance(wifi_());

    day_ = trafficDayOf(today_());
    // Today's row, made with zeros when the day has none yet: a day already
    // counted, by an earlier run or by another running instance, counts on.
    const std::optional<QVNetStatisticsInfo> row = db_.insertNetStatisticsInfo(0, 0, day_);
    myCurDayFlow3G_ = (row ? static_cast<uint64_t>(row->mobile_flow) : 0) + cellDelta;
    myCurDayFlowWifi_ = (row ? static_cast<uint64_t>(row->wifi_flow) : 0) + wifiDelta;
    checkWrite(row && db_.updateNetStatisticsInfo(myCurDayFlow3G_, myCurDayFlowWifi_, day_));
    recomputeSums();
}

void QVNetStatistics::QVnetStatisticsTimeInterval5s() {
    myCurDayFlow3G_ += myBaseNetFlow3G_.advance(cellular_());
    myCurDayFlowWifi_ += myBaseNetFlowWifi_.advance(wifi_());

    const QVTrafficDay now = trafficDayOf(today_());
    if (now == day_) {
        checkWrite(db_.updateNetStatisticsInfo(myCurDayFlow3G_, myCurDayFlowWifi_, day_));
    } else {
        // A new day: another running instance may have begun its row, and
        // counts the same interfaces, so this one counts on from there.
        day_ = now;
        const std::optional<QVNetStatisticsInfo> row = db_.insertNetStatisticsInfo(0, 0, day_);
        checkWrite(row.has_value());
        myCurDayFlow3G_ = row ? static_cast<uint64_t>(row->mobile_flow) : 0;
        myCurDayFlowWifi_ = row ? static_cast<uint64_t>(row->wifi_flow) : 0;
    }
    recomputeSums();
}

void QVNetStatistics::CleanNetStatisticsInfo() {
    myCurDayFlow3G_ = 0;
    myCurDayFlowWifi_ = 0;
    db_.CleanNetStatisticsInfo(day_.year, day_.month);
}

void QVNetStatistics::checkWrite(bool written) {
    if (written) return;
    ++writeFailures_;
    if (writeFailed_) writeFailed_();
}

void QVNetStatistics::recomputeSums() {
    mymonthNetFlow3G_ = db_.SumFlowOf3Gmonth(day_.year, day_.month);
    mymonthNetFlowWifi_ = db_.SumFlowOfWifimonth(day_.year, day_.month);
    myweekNetFlow3G_ = db_.SumFlowOf3Gweek(day_.year, day_.month, day_.week);
    myweekNetFlowWifi_ = db_.SumFlowOfWifiweek(day_.year, day_.month, day_.week);
}

}  // namespace qv::app
