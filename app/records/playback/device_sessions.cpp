/*
 * Keeps the device sessions a search opened and logs each one out when the set is destroyed.
 */
#include "app/records/playback/device_sessions.h"

#include "sdk/sdk_device.h"

namespace qv::app {

DeviceSessions::~DeviceSessions() {
    for (sdk_device_handle s : sessions_) sdk_device_logout(s);
}

void DeviceSessions::add(sdk_device_handle session) {
    // Null handles are never stored, so logout only gets real sessions.
    if (!session) return;
    std::lock_guard<std::mutex> g(lock_);
    sessions_.push_back(session);
}

std::size_t DeviceSessions::size() const {
    std::lock_guard<std::mutex> g(lock_);
    return sessions_.size();
}

}  // namespace qv::app
