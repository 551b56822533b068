/*
 * Holds one process-wide device profile and one table of localized texts, both behind one mutex.
 * The profile is built on first use from the host's system info, with pixel mode, scale, idiom and
 * system major left at the struct's defaults, until set_device_profile() replaces it whole.
 */
#include "app/platform/device_profile.h"

#include <QHash>
#include <QSysInfo>
#include <mutex>

namespace qv::plat {
namespace {

std::mutex& profile_mutex() {
    static std::mutex m;
    return m;
}
DeviceProfile& profile() {
    static DeviceProfile p = [] {
        DeviceProfile d;
        d.name = QSysInfo::machineHostName();
        d.system_name = QSysInfo::productType();
        d.system_version = QSysInfo::productVersion();
        // The model field takes the CPU architecture, for example x86_64.
        d.model = QSysInfo::currentCpuArchitecture();
        return d;
    }();
    return p;
}
QHash<QString, QString>& strings() {
    static QHash<QString, QString> s;
    return s;
}

}  // namespace

const DeviceProfile& device_profile() {
    std::lock_guard lock(profile_mutex());
    return profile();
}

void set_device_profile(const DeviceProfile& p) {
    std::lock_guard lock(profile_mutex());
    profile() = p;
}

QString localized(const QString& key) {
    std::lock_guard lock(profile_mutex());
    return strings().value(key, QString(""));
}

void set_localized(const QString& key, const QString& text) {
    std::lock_guard lock(profile_mutex());
    strings().insert(key, text);
}

}  // namespace qv::plat
