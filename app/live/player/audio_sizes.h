#pragma once
// Sizes of the camera's sound by audio type (the device's audio coding): the
// decoder's output buffer (0: the type is not decoded), the playback
// channels and the silence that primes the phone's output.

namespace qv::player {

struct audio_sizes_t {
    int decode_bytes;
    int channels;
    int primer_bytes;
};

audio_sizes_t audio_sizes(int audio_type);

}  // namespace qv::player
