/*
 * Gives the current network name from an installed reader, else from the platform.
 */
#include "wifi_ssid.h"

#include <mutex>

#include "app/platform/network.h"

namespace qv::wifi {
namespace {

std::mutex g_mutex;
std::function<std::optional<QString>()> g_reader;

}  // namespace

void set_ssid_reader(std::function<std::optional<QString>()> reader) {
    std::lock_guard lock(g_mutex);
    g_reader = std::move(reader);
}

std::optional<QString> current_wifi_ssid() {
    std::function<std::optional<QString>()> reader;
    {
        std::lock_guard lock(g_mutex);
        // The reader is copied out and called outside the lock, so it may block or install another
        // reader without deadlock.
        reader = g_reader;
    }
    // An installed reader that answers nothing does not fall back to the platform.
    return reader ? reader() : qv::plat::wifi_name();
}

}  // namespace qv::wifi
