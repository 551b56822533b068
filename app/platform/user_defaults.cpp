#include "app/platform/user_defaults.h"

#include <QFile>
#include <mutex>
#include <optional>

#include "app/platform/app_paths.h"
#include "app/platform/plist.h"

namespace qv::plat {
namespace {

std::mutex& defaults_mutex() {
    static std::mutex m;
    return m;
}

// A damaged file still answers with what reads of it.
QVariantMap load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto v = salvage_plist(f.readAll());
    return v ? v->toMap() : QVariantMap();
}

// Before a write: a damaged file is kept aside and only its unreadable keys
// are lost, so a change of one value never resets the others.
struct ForWrite {
    QVariantMap map;
    // The damaged file was moved away: what was salvaged must be written
    // back even when the change itself turns out to be none.
    bool kept_aside = false;
};
// Nothing when a damaged file could not be moved: writing would destroy it.
std::optional<ForWrite> load_for_write(const QString& path) {
    auto read = read_plist_for_rewrite(path, QMetaType::QVariantMap);
    if (!read.may_write()) return std::nullopt;
    return ForWrite{read.value ? read.value->toMap() : QVariantMap(), read.damaged};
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
    auto w = load_for_write(path());
    if (!w) return;
    w->map.insert(key, value);
    write_plist(path(), w->map, true);
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(defaults_mutex());
    auto w = load_for_write(path());
    if (!w) return;
    if (w->map.remove(key) > 0 || w->kept_aside) write_plist(path(), w->map, true);
}

}  // namespace qv::plat
