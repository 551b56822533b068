#include "app/platform/user_defaults.h"

#include <mutex>

#include "app/platform/app_paths.h"
#include "app/platform/plist.h"

namespace qv::plat {
namespace {

std::mutex& defaults_mutex() {
    static std::mutex m;
    return m;
}

QVariantMap load(const QString& path) {
    auto v = read_plist(path);
    return v ? v->toMap() : QVariantMap();
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

QString UserDefaults::path() const {
    return app_home() + "/Library/Preferences/defaults.plist";
}

bool UserDefaults::has(const QString& key) const {
    std::lock_guard lock(defaults_mutex());
    return load(path()).contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(defaults_mutex());
    return load(path()).value(key);
}

QString UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString("");
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    std::lock_guard lock(defaults_mutex());
    QVariantMap map = load(path());
    map.insert(key, value);
    write_plist(path(), map, true);
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(defaults_mutex());
    QVariantMap map = load(path());
    if (map.remove(key) > 0) write_plist(path(), map, true);
}

}  // namespace qv::plat
