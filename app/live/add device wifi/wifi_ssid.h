#pragma once
// The name of the Wi-Fi network the machine is on, when one can be read.

#include <QString>
#include <functional>
#include <optional>

namespace qv::wifi {

void set_ssid_reader(std::function<std::optional<QString>()> reader);
std::optional<QString> current_wifi_ssid();

}  // namespace qv::wifi
