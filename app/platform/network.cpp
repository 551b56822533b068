/*
 * Network state for the screens: status, per-interface byte counters and the Wi-Fi name. Each
 * comes from a function given to set_network_sources() when there is one, else from
 * /sys/class/net, /proc/net/dev and nmcli. Reachability polls the status and signals only changes.
 */
#include "app/platform/network.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <mutex>

namespace qv::plat {
namespace {

std::mutex& sources_mutex() {
    static std::mutex m;
    return m;
}
NetworkSources& sources() {
    static NetworkSources s;
    return s;
}

bool is_cellular(const QString& name) {
    return name.startsWith("ww");
}
bool is_wifi_like(const QString& name) {
    return name.startsWith("wl") || name.startsWith("en") || name.startsWith("eth");
}

// Any up interface named like Wi-Fi or wired returns WiFi at once; cellular wins only when none
// is, and down, unreadable or other interfaces such as lo count for nothing.
NetStatus system_status() {
    NetStatus best = NetStatus::None;
    const QDir net("/sys/class/net");
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile state(net.filePath(name + "/operstate"));
        if (!state.open(QIODevice::ReadOnly)) continue;
        if (state.readAll().trimmed() != "up") continue;
        if (is_wifi_like(name)) return NetStatus::WiFi;
        if (is_cellular(name)) best = NetStatus::Cellular;
    }
    return best;
}

QMap<QString, InterfaceCounters> system_counters() {
    QMap<QString, InterfaceCounters> out;
    QFile f("/proc/net/dev");
    if (!f.open(QIODevice::ReadOnly)) return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const QString name = line.left(colon).trimmed();
        // The header lines have no colon and were skipped; in data lines field 0 after the name is
        // received bytes and field 8 sent bytes. Cut to 32 bits, 5,000,000,000 bytes become
        // 705,032,704.
        const QStringList fields = line.mid(colon + 1).split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 9) continue;
        // The phone's counters are 32 bits wide and wrap; so do these.
        out[name] = {static_cast<uint32_t>(fields[0].toULongLong()),
                     static_cast<uint32_t>(fields[8].toULongLong())};
    }
    return out;
}

std::optional<QString> system_wifi_name() {
    if (QStandardPaths::findExecutable("nmcli").isEmpty()) return std::nullopt;
    QProcess p;
    p.start("nmcli", {"-t", "-f", "active,ssid", "dev", "wifi"});
    if (!p.waitForFinished(3000)) return std::nullopt;
    // Terse output gives one active:ssid line per network; the connected one's line starts with
    // yes:, which is cut off.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("yes:")) return line.mid(4);
    return std::nullopt;
}

}  // namespace

void set_network_sources(NetworkSources s) {
    std::lock_guard lock(sources_mutex());
    sources() = std::move(s);
}

NetStatus network_status() {
    // The source is copied under the lock and called outside it, so a slow source never holds the
    // lock and one that calls set_network_sources() does not deadlock.
    std::function<NetStatus()> f;
    {
        std::lock_guard lock(sources_mutex());
        f = sources().status;
    }
    return f ? f() : system_status();
}

QMap<QString, InterfaceCounters> interface_counters() {
    std::function<QMap<QString, InterfaceCounters>()> f;
    {
        std::lock_guard lock(sources_mutex());
        f = sources().counters;
    }
    QMap<QString, InterfaceCounters> raw = f ? f() : system_counters();
    InterfaceCounters wifi, cell;
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        // Cellular names add to cell, Wi-Fi or wired ones to wifi; others such as lo are skipped
        // but stay in the map.
        InterfaceCounters& sum = is_cellular(it.key()) ? cell : wifi;
        if (!is_cellular(it.key()) && !is_wifi_like(it.key())) continue;
        sum.received += it->received;
        sum.sent += it->sent;
    }
    // The sums go under the phone's names; an interface really called en0 was counted into wifi
    // and is then replaced by the sum.
    raw["en0"] = wifi;
    raw["pdp_ip0"] = cell;
    return raw;
}

std::optional<QString> wifi_name() {
    std::function<std::optional<QString>()> f;
    {
        std::lock_guard lock(sources_mutex());
        f = sources().wifi_name;
    }
    return f ? f() : system_wifi_name();
}

Reachability::Reachability(QString host, QObject* parent)
    : QObject(parent), host_(std::move(host)) {}

void Reachability::startNotifier() {
    status_ = network_status();
    // The status is taken before polling starts, so the first check signals only a real change.
    timer_.start(k_poll, true, [this] { check_now(); });
}

void Reachability::check_now() {
    const NetStatus now = network_status();
    if (now == status_) return;
    status_ = now;
    emit changed(now);
}

}  // namespace qv::plat
