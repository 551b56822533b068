#pragma once
// Phone and application information, read once on first use: the machine's
// names and versions, and the configuration keys of the application's
// information file.

#include <QString>

class AppInfomationManager {
public:
    static AppInfomationManager& sharedAppInfo();
    // Reads everything again (a test that changed the configuration file).
    void reload();

    QString userPhoneName;  // the machine's name
    QString deviceName;     // the system's name
    QString phoneVersion;   // the system's version
    QString phoneModel;     // the machine's model (CPU architecture here)
    QString bundleCurName;
    QString bundleCurVersion;
    QString oemServiceUrl;
    uint16_t oemServicePort = 0;
    QString netStatusUrl;
    QString pushGatewayServiceUrl;
    uint16_t pushGatewayServicePort = 0;
    QString bundleVersion;  // "CFBundleVersion"

private:
    AppInfomationManager() { reload(); }
};
