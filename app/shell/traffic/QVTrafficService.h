#pragma once
// The application's traffic counting: the shared database, the counters and
// their 5-second sample timer. Counting runs while the timer runs; every
// start reads the interface counters afresh, so traffic while it was stopped
// is not counted.
#include <chrono>
#include <memory>

#include "app/platform/timer.h"
#include "app/shell/traffic/QVDBManager.h"
#include "app/shell/traffic/QVNetStatistics.h"

namespace qv::app {

class QVTrafficService {
public:
    static constexpr std::chrono::seconds kSampleInterval{5};

    // The application's service, on the shared database.
    static QVTrafficService& shared();

    QVTrafficService(QVDBManager& db, QVNetStatistics::Reading cellular,
                     QVNetStatistics::Reading wifi, QVNetStatistics::Today today);

    // Start of counting at launch (UI thread).
    void initNetStatistics();
    // Any thread: the UI thread creates the timer (when none runs), without
    // the caller waiting.
    void StartnetstatisticsTimer();
    void StopnetstatisticsTimer();
    bool timerRunning() const { return timer_.active(); }
    void rebase() { stats_.rebase(); }
    void CleanNetStatisticsInfo() { stats_.CleanNetStatisticsInfo(); }

    QVNetStatistics& statistics() { return stats_; }

private:
    QVNetStatistics stats_;
    plat::Timer timer_;
};

// The interface counters of this machine: received plus sent bytes of each
// cellular (ww*) or Wi-Fi (wl*) interface that is up.
InterfaceReadings cellularReading();
InterfaceReadings wifiReading();

}  // namespace qv::app
