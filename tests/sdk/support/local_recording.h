#pragma once
// Local recordings made through the interface: the application's record of
// the file and live frames as the application hands them to the recorder.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/sdk.h"

namespace sdk_test {

// A recording at path of small video (format 1, 96x64 at 25 fps) and sound
// (format 5, mono at 8 kHz); the device fields are left empty.
inline _LOCAL_RECORD_PARAM local_record_param(const std::string& path) {
    _LOCAL_RECORD_PARAM p{};
    std::snprintf(p.file_name, sizeof p.file_name, "%s", path.c_str());
    p.video_fmt = 1;
    p.video_fps = 25;
    p.video_width = 96;
    p.video_height = 64;
    p.audio_fmt = 5;
    p.audio_channel = 1;
    p.audio_sample = 8000;
    return p;
}

// A live frame of kind type at ms, its data the media head and payload.
struct live_frame {
    live_frame(uint16_t type, uint64_t ms, const std::string& payload) {
        f.head = _FRAME_INFO{1, 1, 0, type, ms};
        bytes.resize(sizeof f.head + payload.size());
        std::memcpy(bytes.data(), &f.head, sizeof f.head);
        std::memcpy(bytes.data() + sizeof f.head, payload.data(), payload.size());
        f.length = static_cast<uint32_t>(bytes.size());
        f.data = bytes.data();
    }
    live_frame(const live_frame&) = delete;
    live_frame& operator=(const live_frame&) = delete;

    _FRAME_DATA f{};
    std::vector<char> bytes;
};

}  // namespace sdk_test
