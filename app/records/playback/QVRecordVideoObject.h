#pragma once
// One recording found by a search, and one channel of a multi-channel
// device as the channel sheet lists it.

#include <QString>
#include <cstdint>
#include <memory>

#include "sdk/sdk_types.h"

namespace qv::app {

class DeviceSessions;

struct QVRecordVideoObject {
    QString startTime;  // as the device reports it; the row's text and sort key
    QString endTime;
    QString fileName;                    // names of the recorder's recordings begin with "/nvs/"
    uint64_t deviceRecordType = 0;       // 1: kept by the network video recorder
    QString channelId;                   // decimal channel the search was made for
    sdk_device_handle userId = nullptr;  // the session the recording was listed through
    // Keeps that session logged in while anything still plays through it.
    std::shared_ptr<DeviceSessions> sessions;
};

struct QVChannelObject {
    QString channelIndex;  // "%d" of the channel number
    QString channelName;
};

// File names of recordings kept by the network video recorder.
inline constexpr const char* k_recorder_file_prefix = "/nvs/";

}  // namespace qv::app
