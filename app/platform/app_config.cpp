/*
 * Reads and writes the configuration property list. load() makes the configuration folder, writes
 * the defaults when the file is missing, and passes the parsed map to from_map(), which copies the
 * known keys into typed fields and keeps the whole map in raw. update() rereads the file, lays the
 * caller's values over it and writes it back.
 */
#include "app/platform/app_config.h"

#include <QFileInfo>

#include "app/platform/app_paths.h"
#include "app/platform/plist.h"

namespace qv::plat {

QString AppConfig::path() {
    return config_dir() + "/qvclient.plist";
}

QVariantMap AppConfig::defaults() {
    QVariantMap app_info;
    app_info["OEMCNCopyRight"] = QStringLiteral("版权所有 © 2015");
    app_info["OEMENCopyRight"] = QStringLiteral("Copyright © 2015");
    app_info["OEMPhone"] = QStringLiteral("400-000-0000");
    QVariantMap m;
    m["ZORServiceUrl"] = QStringLiteral("127.0.0.1");
    m["ZORServicePort"] = 80;
    m["NetStatusTestUrl"] = QStringLiteral("127.0.0.1");
    m["PushGatewayServiceUrl"] = QStringLiteral("127.0.0.1");
    m["PushGatewayServicePort"] = 80;
    m["CFBundleDisplayName"] = QStringLiteral("QV监控");
    m["CFBundleShortVersionString"] = QStringLiteral("2.0");
    m["CFBundleVersion"] = QStringLiteral("2.0.1");
    m["AppInfo"] = app_info;
    return m;
}

namespace {
// A key that is missing, not a number, or outside 1 to 65535 gives 0: 80 or "80" gives 80, while
// 0, -1 and 70000 give 0.
uint16_t port_of(const QVariantMap& m, const char* key) {
    bool ok = false;
    const int port = m.value(key).toInt(&ok);
    return ok && port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
}
}  // namespace

AppConfig AppConfig::from_map(const QVariantMap& m) {
    AppConfig c;
    c.raw = m;
    c.service_url = m.value("ZORServiceUrl").toString();
    c.service_port = port_of(m, "ZORServicePort");
    c.net_status_url = m.value("NetStatusTestUrl").toString();
    c.push_gateway_url = m.value("PushGatewayServiceUrl").toString();
    c.push_gateway_port = port_of(m, "PushGatewayServicePort");
    c.display_name = m.value("CFBundleDisplayName").toString();
    c.short_version = m.value("CFBundleShortVersionString").toString();
    c.bundle_version = m.value("CFBundleVersion").toString();
    c.app_info = m.value("AppInfo").toMap();
    return c;
}

AppConfig AppConfig::load() {
    // Also closes a configuration folder an earlier version left open.
    make_path(config_dir());
    if (!QFileInfo::exists(path())) write_plist(path(), defaults(), true);
    auto v = read_plist(path());
    // A file that does not read, or whose top level is not a dictionary, is not rewritten here;
    // this run uses the defaults alone.
    if (!v || v->typeId() != QMetaType::QVariantMap) return from_map(defaults());
    return from_map(v->toMap());
}

bool AppConfig::update(const QVariantMap& values) {
    if (!QFileInfo::exists(path())) write_plist(path(), defaults(), true);
    // A damaged file is kept aside; what still reads of it stays, and only
    // the keys that did not read take their defaults.
    auto read = read_plist_for_rewrite(path(), QMetaType::QVariantMap);
    // Nothing is written, and false is returned, when the read says the file may not be rewritten.
    if (!read.may_write()) return false;
    QVariantMap m = read.value ? read.value->toMap() : QVariantMap();
    if (read.damaged) {
        const QVariantMap d = defaults();
        for (auto it = d.begin(); it != d.end(); ++it)
            if (!m.contains(it.key())) m.insert(it.key(), it.value());
    }
    // The caller's values are applied last, so they replace any key that was read or defaulted.
    for (auto it = values.begin(); it != values.end(); ++it) m.insert(it.key(), it.value());
    return write_plist(path(), m, true);
}

}  // namespace qv::plat
