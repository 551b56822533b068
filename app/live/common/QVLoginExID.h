#pragma once
// Holds one device-session handle of the live player, so that every session
// it logged in can be logged out when it closes. Destruction forgets the
// handle; it does not log the session out.

#include "sdk/sdk_types.h"

class QVLoginExID {
public:
    QVLoginExID() = default;
    ~QVLoginExID() { myID_ = nullptr; }
    QVLoginExID(const QVLoginExID&) = delete;
    QVLoginExID& operator=(const QVLoginExID&) = delete;

    void SetLoginExID(sdk_device_handle id) { myID_ = id; }
    sdk_device_handle GetLoginExID() const { return myID_; }

private:
    sdk_device_handle myID_ = nullptr;
};
