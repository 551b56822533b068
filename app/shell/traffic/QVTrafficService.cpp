#include "app/shell/traffic/QVTrafficService.h"

#include <QDir>
#include <QFile>

#include "app/platform/app_paths.h"
#include "app/platform/ui_thread.h"

namespace qv::app {
namespace {

// Sums the byte counters of the interfaces whose names start with prefix
// and whose link is up, each counter taken as the platform's 32-bit value.
uint32_t readInterfaces(const QString& prefix) {
    const QString base = "/sys/class/net";
    uint32_t sum = 0;
    for (const QString& name : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix)) continue;
        QFile state(base + "/" + name + "/operstate");
        if (!state.open(QIODevice::ReadOnly) || state.readAll().trimmed() != "up") continue;
        for (const char* counter : {"rx_bytes", "tx_bytes"}) {
            QFile f(base + "/" + name + "/statistics/" + counter);
            if (!f.open(QIODevice::ReadOnly)) continue;
            sum += static_cast<uint32_t>(f.readAll().trimmed().toULongLong());
        }
    }
    return sum;
}

}  // namespace

uint32_t cellularReading() {
    return readInterfaces("ww");
}
uint32_t wifiReading() {
    return readInterfaces("wl");
}

QVDBManager& QVDBManager::shareDBManager() {
    static QVDBManager manager([] {
        plat::make_path(plat::documents_dir());
        return QString(plat::documents_dir() + "/" + kFileName);
    }());
    return manager;
}

QVTrafficService& QVTrafficService::shared() {
    static QVTrafficService& service = []() -> QVTrafficService& {
        static QVTrafficService s(QVDBManager::shareDBManager(), cellularReading, wifiReading,
                                  [] { return QDate::currentDate(); });
        // As at launch: the base readings, then today's row.
        s.rebase();
        s.initNetStatistics();
        return s;
    }();
    return service;
}

QVTrafficService::QVTrafficService(QVDBManager& db, QVNetStatistics::Reading cellular,
                                   QVNetStatistics::Reading wifi, QVNetStatistics::Today today)
    : stats_(db, std::move(cellular), std::move(wifi), std::move(today)) {}

void QVTrafficService::initNetStatistics() {
    stats_.initNetStatistics();
}

void QVTrafficService::StartnetstatisticsTimer() {
    plat::post([this] {
        if (timer_.active()) return;
        stats_.rebase();
        timer_.start(kSampleInterval, true, [this] { stats_.QVnetStatisticsTimeInterval5s(); });
    });
}

void QVTrafficService::StopnetstatisticsTimer() {
    if (plat::is_ui_thread()) {
        timer_.stop();
        return;
    }
    plat::post_and_wait([this] { timer_.stop(); });
}

}  // namespace qv::app
