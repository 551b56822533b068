#pragma once
// The traffic counters of the session: today's, this week's and this
// month's bytes of the cellular and the Wi-Fi interface, kept in step with
// the day rows of the traffic database. Used from the UI thread only.
#include <QDate>
#include <cstdint>
#include <functional>

#include "app/shell/traffic/QVDBManager.h"
#include "app/shell/traffic/traffic_day.h"

namespace qv::app {

class QVNetStatistics {
public:
    // An interface reading: (received + sent) of one interface, modulo 2^32;
    // 0 when the interfaces cannot be read.
    using Reading = std::function<uint32_t()>;
    using Today = std::function<QDate()>;

    QVNetStatistics(QVDBManager& db, Reading cellular, Reading wifi, Today today);

    // Reads both interfaces into the bases, so what went by before is not
    // counted.
    void rebase();
    // Start of counting at launch: continues today's row or starts a new one.
    void initNetStatistics();
    // One sample (every 5 seconds while counting runs).
    void QVnetStatisticsTimeInterval5s();
    // Today's counts and every row of the stored month become 0.
    void CleanNetStatisticsInfo();

    uint64_t GetmyCurDayFlow3G() const { return myCurDayFlow3G_; }
    uint64_t GetmyCurDayFlowWifi() const { return myCurDayFlowWifi_; }
    uint64_t GetmyweekNetFlow3G() const { return myweekNetFlow3G_; }
    uint64_t GetmyweekNetFlowWifi() const { return myweekNetFlowWifi_; }
    uint64_t GetmymonthNetFlow3G() const { return mymonthNetFlow3G_; }
    uint64_t GetmymonthNetFlowWifi() const { return mymonthNetFlowWifi_; }
    const QVTrafficDay& currentDay() const { return day_; }

    // What a reading adds since its base. A reading below its base means the
    // interface counter restarted (a reset, or a wrap at 2^32 that cannot be
    // told from one): what it counts since then is the reading itself.
    static uint32_t deltaSince(uint32_t base, uint32_t reading);

private:
    void recomputeSums();

    QVDBManager& db_;
    Reading cellular_;
    Reading wifi_;
    Today today_;

    uint32_t myBaseNetFlow3G_ = 0;
    uint32_t myBaseNetFlowWifi_ = 0;
    uint64_t myCurDayFlow3G_ = 0;
    uint64_t myCurDayFlowWifi_ = 0;
    uint64_t mymonthNetFlow3G_ = 0;
    uint64_t mymonthNetFlowWifi_ = 0;
    uint64_t myweekNetFlow3G_ = 0;
    uint64_t myweekNetFlowWifi_ = 0;
    QVTrafficDay day_;
};

}  // namespace qv::app
