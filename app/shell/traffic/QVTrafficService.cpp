/*
 * Builds the application's one traffic service: cellular (ww) and Wi-Fi (wl) readers over
 * /sys/class/net, the database under the documents folder, and the timer that samples
 * QVNetStatistics. shared() creates the service on its first call. It then sets the once-a-run
 * save alert, rebases and loads today's row. Starting and stopping the timer both happen on the UI
 * thread.
 */
#include "app/shell/traffic/QVTrafficService.h"

#include <utility>

#include "app/platform/app_paths.h"
#include "app/platform/ui_thread.h"
#include "app/shell/session/shell_session.h"

namespace qv::app {
namespace {
const QString k_net_class_dir = QStringLiteral("/sys/class/net");
}

InterfaceReadings cellularReading() {
    return readInterfaces(k_net_class_dir, "ww");
}
InterfaceReadings wifiReading() {
    return readInterfaces(k_net_class_dir, "wl");
}

QVDBManager& QVDBManager::shareDBManager() {
    // The folder is made first so the database file can be created inside it.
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
        // A database that cannot be written is said once a run; the counts
        // on the screen go on.
        s.statistics().setWriteFailed([said = false]() mutable {
            // exchange returns the old flag, which is false only on the first failure, so the
            // alert shows once.
            if (std::exchange(said, true)) return;
            showPostAlertMessage("流量统计无法保存");
        });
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
    // The check runs on the UI thread, so starts from several threads still make only one timer.
    plat::post([this] {
        if (timer_.active()) return;
        stats_.rebase();
        timer_.start(kSampleInterval, true, [this] { stats_.QVnetStatisticsTimeInterval5s(); });
    });
}

void QVTrafficService::StopnetstatisticsTimer() {
    // The UI thread stops the timer directly; any other thread waits until the UI thread has
    // stopped it.
    if (plat::is_ui_thread()) {
        timer_.stop();
        return;
    }
    plat::post_and_wait([this] { timer_.stop(); });
}

}  // namespace qv::app
