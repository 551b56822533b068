#pragma once
// The sound of recorded video by audio format (0 to 6): playback channels,
// the silence the output is primed with, and the decode buffer of local
// files; remote sound is decoded by frame type.

#include <cstdint>

namespace qv::app {

struct PlaybackSound {
    int channels;
    int local_primer;
    int remote_primer;
    int local_decode_bytes;  // 0: the format is not decoded
};

inline PlaybackSound playback_sound(int32_t audio_format) {
    static constexpr PlaybackSound table[] = {
        {1, 320, 320, 320},  {1, 200, 200, 0},   {1, 200, 200, 320}, {1, 200, 320, 0},
        {2, 320, 320, 4096}, {1, 160, 160, 640}, {1, 160, 160, 640},
    };
    if (audio_format < 0 || audio_format > 6) return {1, 200, 200, 0};
    return table[audio_format];
}

// Decode buffer of a remote sound frame by its type; 0: not decoded (types
// 8 and 10, and any other).
inline int remote_sound_decode_bytes(int frame_type) {
    switch (frame_type) {
        case 5:
        case 6:
            return 320;
        case 7:
            return 4096;
        case 11:
        case 12:
            return 640;
        default:
            return 0;
    }
}

// Sound is decoded at this rate whatever the file says.
inline constexpr int k_playback_decode_rate = 8000;

}  // namespace qv::app
