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
    const QVNetStatisticsInfo last = db_.lastNetStatistics();
    if (last.year == day_.year && last.month == day_.month && last.week == day_.week &&
        last.weekday == day_.weekday) {
        myCurDayFlow3G_ = static_cast<uint64_t>(last.mobile_flow) + cellDelta;
        myCurDayFlowWifi_ = static_cast<uint64_t>(last.wifi_flow) + wifiDelta;
        checkWrite(db_.updateNetStatisticsInfo(myCurDayFlow3G_, myCurDayFlowWifi_, day_));
    } else {
        myCurDayFlow3G_ = 0;
        myCurDayFlowWifi_ = 0;
        checkWrite(db_.insertNetStatisticsInfo(0, 0, day_));
    }
    recomputeSums();
}

void QVNetStatistics::QVnetStatisticsTimeInterval5s() {
    myCurDayFlow3G_ += myBaseNetFlow3G_.advance(cellular_());
    myCurDayFlowWifi_ += myBaseNetFlowWifi_.advance(wifi_());

    const QVTrafficDay now = trafficDayOf(today_());
    if (now == day_) {
        checkWrite(db_.updateNetStatisticsInfo(myCurDayFlow3G_, myCurDayFlowWifi_, day_));
    } else {
        day_ = now;
        checkWrite(db_.insertNetStatisticsInfo(0, 0, day_));
        myCurDayFlow3G_ = 0;
        myCurDayFlowWifi_ = 0;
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
