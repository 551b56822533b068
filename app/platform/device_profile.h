#pragma once
// What the screens ask of "the phone": the screen's pixel mode (the tall
// phone's 640 x 1136 picks the tall layouts), scale, idiom, system version and
// names. The desktop answers as a tall phone; tests set what they need.

#include <QString>

namespace qv::plat {

struct DeviceProfile {
    int pixel_width = 640;  // 0 x 0: the mode cannot be read
    int pixel_height = 1136;
    double scale = 2.0;
    bool phone_idiom = true;
    int os_major = 7;
    QString name;
    QString system_name;
    QString system_version;
    QString model;

    bool tall_phone() const { return pixel_width == 640 && pixel_height == 1136; }
    // The interface files' choice: the tall layout for a tall phone or a
    // tablet, else the short one.
    bool tall_layout() const { return !phone_idiom || tall_phone(); }
};

const DeviceProfile& device_profile();
void set_device_profile(const DeviceProfile& profile);

// Localized texts of the bundle by key; "" for a key it lacks.
QString localized(const QString& key);
void set_localized(const QString& key, const QString& text);

}  // namespace qv::plat
