#pragma once
// What the road sets up around the SDK: the platform's records (one user,
// one group, the camera and the relay it is reached through, three alarms)
// and the H.264 file the simulated camera streams its live video and its
// recordings from.

#include <cstdint>
#include <string>

#include "device_proxy/support/h264_file.h"

namespace road {

inline constexpr const char* k_camera_sn = "QV0123456789A";

// The camera's clip: one second of 320x240 at 25 fps, a key frame every
// 12 frames so the recording holds more than one.
inline constexpr int k_clip_width = 320;
inline constexpr int k_clip_height = 240;
inline constexpr int k_clip_fps = 25;
inline constexpr int k_clip_frames = 25;
inline constexpr int k_clip_gop = 12;

// The recording the camera keeps, as "name:seconds:frames".
inline constexpr const char* k_camera_recording = "door-20150820-1000.qvv";
inline constexpr int k_camera_recording_seconds = 60;
inline constexpr int k_camera_recording_frames = 12;

inline std::string platform_fixture(uint16_t relay_port) {
    std::string alarms;
    for (int i = 1; i <= 3; ++i)
        alarms += std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
                  R"(", "Content": "Motion", "SN": "QV0123456789A", "DeviceName": "Door",)"
                  R"( "State": 0, "Dtime": "2015-08-20 10:00:00"})";
    return R"({"time": "2015-08-20T10:11:12", "require_session": true, "users": [)"
           R"({"name": "demo", "pass": "secret", "info": {"ID": 7, "Name": "demo", "Actor": 2,)"
           R"( "UseTransferService": 1}}], "groups": [{"ID": 5, "Name": "Shop", "Comment": "",)"
           R"( "ParentID": 0, "Devices": [1]}], "devices": [{"ID": 1, "GuId": "guid-1",)"
           R"( "SN": "QV0123456789A", "Name": "Door", "URI": "127.0.0.1:1", "EthernetURI": "",)"
           R"( "LastUpdate": "2015-08-20T10:11:00", "MediaType": 1, "Channel": "1:Door",)"
           R"( "LoginKey": "key1", "PowerValue": "255"}], "transfer_services": [{"ServiceName":)"
           R"( "Local", "RelayServerIP": "127.0.0.1", "RelayServerPort": )" +
           std::to_string(relay_port) +
           R"(, "TransferServiceID": "S1"}], "transfer_configs": [{"DeviceID": 1, "DeviceSN":)"
           R"( "QV0123456789A", "UseTransferService": 1, "ServiceID": "S1"}], "alarms": [)" +
           alarms + "]}";
}

// The clip as an Annex-B file in /tmp, removed with this object.
class camera_clip {
public:
    // False when there is no H.264 encoder or the file cannot be written.
    // Another picture size keeps the frame count and key-frame distance.
    bool make(int width = k_clip_width, int height = k_clip_height) {
        return file_.make(k_clip_frames, k_clip_gop, width, height);
    }
    const std::string& path() const { return file_.path(); }

private:
    session_test::h264_file file_;
};

}  // namespace road
