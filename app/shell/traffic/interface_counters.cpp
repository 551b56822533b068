#include "app/shell/traffic/interface_counters.h"

#include <QDir>
#include <QFile>

namespace qv::app {
namespace {

// A counter file holds one decimal number; a few bytes more than the
// largest 64-bit value are never needed.
constexpr qint64 k_counter_file_limit = 64;

bool readCounter(const QString& path, uint64_t& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    out = f.read(k_counter_file_limit).trimmed().toULongLong(&ok);
    return ok;
}

}  // namespace

InterfaceReadings readInterfaces(const QString& net_class_dir, const QString& prefix) {
    InterfaceReadings readings;
    for (const QString& name : QDir(net_class_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix)) continue;
        const QString dir = net_class_dir + "/" + name;
        QFile state(dir + "/operstate");
        if (!state.open(QIODevice::ReadOnly) || state.read(k_counter_file_limit).trimmed() != "up")
            continue;
        uint64_t rx = 0, tx = 0;
        // An interface whose counters cannot be read is left out rather
        // than read as 0, which would make its next reading look like growth
        // from nothing.
        if (!readCounter(dir + "/statistics/rx_bytes", rx) ||
            !readCounter(dir + "/statistics/tx_bytes", tx))
            continue;
        readings[name] = rx + tx;
    }
    return readings;
}

uint64_t InterfaceBases::advance(const InterfaceReadings& now) {
    uint64_t added = 0;
    for (const auto& [name, reading] : now) {
        const auto base = bases_.find(name);
        if (base != bases_.end() && reading >= base->second) added += reading - base->second;
    }
    bases_ = now;
    return added;
}

}  // namespace qv::app
