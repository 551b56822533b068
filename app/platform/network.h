#pragma once
// The phone's view of the network, read from Linux: reachability as none,
// cellular (ww* interfaces) or Wi-Fi (wl* and wired interfaces — a desktop's
// unmetered link), the interfaces' byte counters from /proc/net/dev as 32-bit
// values (as the phone's counters are), and the Wi-Fi network's name through
// NetworkManager. Each source can be replaced, for tests.

#include <QMap>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/platform/timer.h"

namespace qv::plat {

enum class NetStatus { None = 0, Cellular = 1, WiFi = 2 };

struct InterfaceCounters {
    uint32_t received = 0;
    uint32_t sent = 0;
};

struct NetworkSources {
    std::function<NetStatus()> status;
    std::function<QMap<QString, InterfaceCounters>()> counters;
    std::function<std::optional<QString>()> wifi_name;
};

// Empty members fall back to the system's sources.
void set_network_sources(NetworkSources sources);
NetStatus network_status();
// By interface name; the phone's names: "en0" for Wi-Fi, "pdp_ip0" for
// cellular are added as sums of the wl*/wired and ww* interfaces.
QMap<QString, InterfaceCounters> interface_counters();
std::optional<QString> wifi_name();

// Watches the status and reports changes (checked every k_poll on the
// platform clock, and on check_now()).
class Reachability : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds k_poll{2000};
    explicit Reachability(QString host, QObject* parent = nullptr);
    QString host() const { return host_; }
    NetStatus status() const { return status_; }
    void startNotifier();
    void check_now();

signals:
    void changed(qv::plat::NetStatus status);

private:
    QString host_;
    NetStatus status_ = NetStatus::None;
    Timer timer_;
};

}  // namespace qv::plat
