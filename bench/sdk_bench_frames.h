#pragma once
// One second of live media as a logged-in device delivers it to the
// interface: four cameras' video at 30 frames per second and one channel's
// sound at 50, interleaved in arrival order, each frame a version-2 stream
// message whose body starts with its 16-byte media head. Also the
// application function the frames end in.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bas/buffer.h"
#include "bas/retained.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "net/net_port_header.h"
#include "sdk/sdk_stream.h"
#include "utility/frame_data.h"

namespace sdk_bench {

inline constexpr int k_video_streams = 4;
inline constexpr int k_video_fps = 30;
inline constexpr int k_audio_fps = 50;
inline constexpr int k_streams = k_video_streams + 1;  // the sound is the last
inline constexpr int k_audio_stream = k_video_streams;
inline constexpr int k_frames_per_second = k_video_streams * k_video_fps + k_audio_fps;
// A P frame of a 2 Mbit/s stream at 30 frames per second; delivery does not
// copy the body, so its size only matters to the caches.
inline constexpr uint32_t k_video_body_bytes = 8u << 10;
// 40 ms of G.711 behind its head.
inline constexpr uint32_t k_audio_body_bytes = k_media_head_size + 320;

class media_second {
public:
    media_second() {
        std::vector<std::pair<int64_t, int>> arrivals;  // (microsecond, stream)
        for (int s = 0; s < k_video_streams; ++s)
            for (int k = 0; k < k_video_fps; ++k)
                arrivals.push_back({int64_t{k} * 1000000 / k_video_fps + s * 1000, s});
        for (int k = 0; k < k_audio_fps; ++k)
            arrivals.push_back({int64_t{k} * 1000000 / k_audio_fps, k_audio_stream});
        std::sort(arrivals.begin(), arrivals.end());
        for (const auto& a : arrivals) order.push_back(a.second);

        for (int s = 0; s < k_streams; ++s) {
            const bool audio = s == k_audio_stream;
            const uint32_t bytes = audio ? k_audio_body_bytes : k_video_body_bytes;
            PROTO_FRAME_DATA_ head{};
            head.channel = static_cast<uint16_t>(audio ? 0 : s);
            head.source = audio ? 4 : 1;
            head.frame_type = audio ? 5 : 2;
            head.time = 1700000000000ull;
            unsigned char* data = nullptr;
            buffer* b = buffer::create_with_bytes(static_cast<int>(bytes), &data);
            std::memset(data, audio ? 0xD5 : 0x5A, bytes);
            std::memcpy(data, &head, k_media_head_size);
            bodies[s] = retained<buffer*>(b);
            b->release();
            headers[s] =
                net::net_port_header_t{audio ? k_cmd_audio_frame : k_cmd_video_frame, bytes, 0, 1};
            // The record the session fills from such a message.
            records[s] = head;
            records[s].length = bytes;
            records[s].data = data;
        }
    }

    std::vector<int> order;  // stream of each frame, in arrival order
    net::net_port_header_t headers[k_streams];
    retained<buffer*> bodies[k_streams];
    PROTO_FRAME_DATA_ records[k_streams];
};

// The application's function: counts what it is given, nothing more, so
// that what is measured is the way there.
struct frame_sink {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    uint64_t failures = 0;  // null frames or an error code

    static void on_frame(void* user, _FRAME_DATA* f, unsigned error) {
        frame_sink* s = static_cast<frame_sink*>(user);
        if (!f || error) {
            ++s->failures;
            return;
        }
        ++s->frames;
        s->bytes += f->length;
    }
};

}  // namespace sdk_bench
