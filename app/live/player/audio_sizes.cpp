#include "app/live/player/audio_sizes.h"

namespace qv::player {

audio_sizes_t audio_sizes(int audio_type) {
    switch (audio_type) {
        case 0:
            return {320, 1, 320};
        case 2:
            return {320, 1, 200};
        case 4:  // AAC: up to 4096 bytes of stereo PCM per frame
            return {4096, 2, 320};
        case 5:
        case 6:
            return {640, 1, 160};
        default:  // 1, 3 and unknown types are not decoded
            return {0, 1, 200};
    }
}

}  // namespace qv::player
