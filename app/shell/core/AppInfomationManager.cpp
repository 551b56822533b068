/*
 * Collects the host system's names and versions from QSysInfo, and the application's settings from
 * its configuration, into one shared instance. That instance fills itself when first built and
 * again on each reload.
 */
#include "app/shell/core/AppInfomationManager.h"

#include <QSysInfo>

#include "app/platform/app_config.h"

AppInfomationManager& AppInfomationManager::sharedAppInfo() {
    static AppInfomationManager info;  // made once, thread-safely
    return info;
}

void AppInfomationManager::reload() {
    userPhoneName = QSysInfo::machineHostName();
    deviceName = QSysInfo::productType();
    phoneVersion = QSysInfo::productVersion();
    phoneModel = QSysInfo::currentCpuArchitecture();
    // Each reload loads the configuration anew, so values changed in the file replace the earlier
    // ones.
    const auto c = qv::plat::AppConfig::load();
    bundleCurName = c.display_name;
    bundleCurVersion = c.short_version;
    bundleVersion = c.bundle_version;
    oemServiceUrl = c.service_url;
    oemServicePort = c.service_port;
    netStatusUrl = c.net_status_url;
    pushGatewayServiceUrl = c.push_gateway_url;
    pushGatewayServicePort = c.push_gateway_port;
}
