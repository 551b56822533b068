/*
 * Keeps the session's day, week and month byte counts: each sample adds what the interfaces
 * carried since their bases and writes today's counts over the day's row. Today's counts go on
 * from the row's stored counts, which findDay adds once the row can be made or read; until then
 * nothing is written. Week and month sums are read back after each sample unless the file could
 * not be read.
 */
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
    myCurDayFlow3G_ = myBaseNetFlow3G_.advance(cellular_());
    myCurDayFlowWifi_ = myBaseNetFlowWifi_.advance(wifi_());
    day_ = trafficDayOf(today_());
    dayKnown_ = false;
    // A day already counted, by an earlier run or by another running
    // instance, counts on.
    const DayFile file = findDay();
    // A row that was only read, or not found at all, is reported as a failed write, just as a
    // failed update is.
    checkWrite(file == DayFile::Writable &&
               db_.updateNetStatisticsInfo(myCurDayFlow3G_, myCurDayFlowWifi_, day_));
    if (file != DayFile::Unreadable) recomputeSums();
}

void QVNetStatistics::QVnetStatisticsTimeInterval5s() {
    myCurDayFlow3G_ += myBaseNetFlow3G_.advance(cellular_());
    myCurDayFlowWifi_ += myBaseNetFlowWifi_.advance(wifi_());

    const QVTrafficDay now = trafficDayOf(today_());
    DayFile file = DayFile::Writable;
    if (now == day_) {
        // Once found, the stored counts join this run's: 1000 bytes stored and 200 counted this
        // run give 1200, and only then is the row written.
        if (!dayKnown_) file = findDay();
        checkWrite(file == DayFile::Writable &&
                   db_.updateNetStatisticsInfo(myCurDayFlow3G_, myCurDayFlowWifi_, day_));
    } else {
        // A new day: another running instance may have begun its row, and
        // counts the same interfaces, so this one counts on from there.
        day_ = now;
        // findDay adds what the new day's row already holds, and a row it just made holds zeros,
        // so no update follows.
        myCurDayFlow3G_ = 0;
        myCurDayFlowWifi_ = 0;
        dayKnown_ = false;
        file = findDay();
        checkWrite(file == DayFile::Writable);
    }
    if (file != DayFile::Unreadable) recomputeSums();
}

QVNetStatistics::DayFile QVNetStatistics::findDay() {
    std::optional<QVNetStatisticsInfo> row = db_.insertNetStatisticsInfo(0, 0, day_);
    const DayFile file = row ? DayFile::Writable : DayFile::Readable;
    if (!row) row = db_.readNetStatisticsDay(day_);
    if (!row) return DayFile::Unreadable;
    myCurDayFlow3G_ += static_cast<uint64_t>(row->mobile_flow);
    myCurDayFlowWifi_ += static_cast<uint64_t>(row->wifi_flow);
    dayKnown_ = true;
    return file;
}

void QVNetStatistics::CleanNetStatisticsInfo() {
    myCurDayFlow3G_ = 0;
    myCurDayFlowWifi_ = 0;
    // Cleared, the day's stored counts are known to be 0.
    if (db_.CleanNetStatisticsInfo(day_.year, day_.month)) dayKnown_ = true;
}

void QVNetStatistics::checkWrite(bool written) {
    if (written) return;
    // Counted even when no reporter is set.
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
