#pragma once
// The Wi-Fi set-up text the sound carries, and the checks of the network
// screen before it is formed.

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv::wifi {

inline constexpr int k_password_min = 8;
inline constexpr int k_password_max = 24;

// A double quote, "S:", the network name, a line feed, "P:", the password,
// a line feed, a double quote, in UTF-8 without a terminating zero.
QByteArray setup_text(const QString& ssid, const QString& password);

// The message the network screen shows instead of going on, if any.
std::optional<QString> wifi_form_error(const QString& ssid, const QString& password);

}  // namespace qv::wifi
