#pragma once
// The traffic counters of the session: today's, this week's and this
// month's bytes of the cellular and the Wi-Fi interface, kept in step with
// the day rows of the traffic database. Used from the UI thread only.
#include <QDate>
#include <cstdint>
#include <functional>

#include "app/shell/traffic/QVDBManager.h"
#include "app/shell/traffic/interface_counters.h"
#include "app/shell/traffic/traffic_day.h"

namespace qv::app {

class QVNetStatistics {
public:
    // The counters of one kind of interface (cellular or Wi-Fi), one per
    // interface that is up; empty when none can be read.
    using Reading = std::function<InterfaceReadings()>;
    using Today = std::function<QDate()>;

    QVNetStatistics(QVDBManager& db, Reading cellular, Reading wifi, Today today);

    // Reads both interfaces into the bases, so what went by before is not
    // counted.
    void rebase();
    // Start of counting at launch: continues today's row or starts a new one.
    void initNetStatistics();
    // One sample (every 5 seconds while counting runs). While the day's
    // stored counts are not known (the file could not be read), each sample
    // looks for them again and writes nothing until it finds them; the
    // sums stay as they were while the file cannot be read.
    void QVnetStatisticsTimeInterval5s();
    // Today's counts and every row of the stored month become 0.
    void CleanNetStatisticsInfo();

    // Told (on the thread that samples) each time today's row could not be
    // written: the counts in memory go on, the stored ones stand still.
    void setWriteFailed(std::function<void()> report) { writeFailed_ = std::move(report); }
    int writeFailures() const { return writeFailures_; }

    uint64_t GetmyCurDayFlow3G() const { return myCurDayFlow3G_; }
    uint64_t GetmyCurDayFlowWifi() const { return myCurDayFlowWifi_; }
    uint64_t GetmyweekNetFlow3G() const { return myweekNetFlow3G_; }
    uint64_t GetmyweekNetFlowWifi() const { return myweekNetFlowWifi_; }
    uint64_t GetmymonthNetFlow3G() const { return mymonthNetFlow3G_; }
    uint64_t GetmymonthNetFlowWifi() const { return mymonthNetFlowWifi_; }
    const QVTrafficDay& currentDay() const { return day_; }

private:
    // How the traffic file answered finding the day's row.
    enum class DayFile {
        Writable,    // the row was found or made in a write transaction
        Readable,    // the write failed (another writer holding the lock past
                     // the busy time-out, an I/O error), the row was read
        Unreadable,  // neither: the day's stored counts are not known
    };
    // Adds the day's stored counts to today's counts, once they are known.
    DayFile findDay();
    void recomputeSums();
    void checkWrite(bool written);

    QVDBManager& db_;
    Reading cellular_;
    Reading wifi_;
    Today today_;

    InterfaceBases myBaseNetFlow3G_;
    InterfaceBases myBaseNetFlowWifi_;
    uint64_t myCurDayFlow3G_ = 0;
    uint64_t myCurDayFlowWifi_ = 0;
    uint64_t mymonthNetFlow3G_ = 0;
    uint64_t mymonthNetFlowWifi_ = 0;
    uint64_t myweekNetFlow3G_ = 0;
    uint64_t myweekNetFlowWifi_ = 0;
    QVTrafficDay day_;
    // Today's counts continue the day's stored counts. Until they are known
    // the counts hold only what this run counted, and nothing is written: a
    // count started from 0 would be written over the day's stored one.
    bool dayKnown_ = false;
    std::function<void()> writeFailed_;
    int writeFailures_ = 0;
};

}  // namespace qv::app
