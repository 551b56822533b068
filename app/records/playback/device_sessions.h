#pragma once
// The device sessions a record search opened. The result list, its search
// and every recording listed through them share this set; the last of them
// to go logs every session out, so a playback pushed from the list keeps its
// session, and a search that outlives its screen still ends its logins.

#include <mutex>
#include <vector>

#include "sdk/sdk_types.h"

namespace qv::app {

class DeviceSessions {
public:
    DeviceSessions() = default;
    DeviceSessions(const DeviceSessions&) = delete;
    DeviceSessions& operator=(const DeviceSessions&) = delete;
    ~DeviceSessions();

    void add(sdk_device_handle session);
    std::size_t size() const;

private:
    mutable std::mutex lock_;
    std::vector<sdk_device_handle> sessions_;
};

}  // namespace qv::app
