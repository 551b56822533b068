#pragma once
// The application's configuration: one property list under the user's
// configuration folder, made with the shipped defaults on first start. It
// holds what the phone's information file held ("ZORServiceUrl",
// "NetStatusTestUrl", "PushGatewayServiceUrl", "AppInfo", the bundle's names
// and versions) and the platform's port, which a desktop install (and every
// test) must be able to set.

#include <QString>
#include <QVariantMap>
#include <cstdint>

namespace qv::plat {

struct AppConfig {
    // A missing key leaves its field empty: the application then does
    // without (no reachability host, no push upload).
    QString service_url;             // "ZORServiceUrl": the platform's host
    uint16_t service_port = 0;       // "ZORServicePort"
    QString net_status_url;          // "NetStatusTestUrl"
    QString push_gateway_url;        // "PushGatewayServiceUrl"
    uint16_t push_gateway_port = 0;  // "PushGatewayServicePort"
    QString display_name;            // "CFBundleDisplayName"
    QString short_version;           // "CFBundleShortVersionString"
    QString bundle_version;          // "CFBundleVersion"
    QVariantMap app_info;            // "AppInfo": "OEMCNCopyRight", "OEMENCopyRight", "OEMPhone"

    QVariantMap raw;  // every key of the file

    // The file's path ($XDG_CONFIG_HOME/qvclient/qvclient.plist).
    static QString path();
    // The shipped defaults.
    static QVariantMap defaults();
    // Reads the file, writing the defaults first when it is missing. A file
    // that does not parse is left alone and the defaults are used.
    static AppConfig load();
    // Writes values over the file's keys (the rest stay).
    static bool update(const QVariantMap& values);
    static AppConfig from_map(const QVariantMap& map);
};

}  // namespace qv::plat
