// Audio decode of every code type at the rates the callers use, with packets
// and output buffers of random lengths. Layout: type selector, rate selector,
// then packets, each a length byte pair (output room, packet length) and the
// packet bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/codec_audio.h"

namespace {

const EAudioCodeType k_types[] = {k_audio_pcm8,         k_audio_speex, k_audio_aac,
                                  k_audio_alaw,         k_audio_ulaw,  k_audio_unsupported_1,
                                  k_audio_unsupported_3};
const int k_rates[] = {8000, 16000, 11025, 0};
// The largest room a caller gives: the AAC listening buffer.
constexpr int k_max_room = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const EAudioCodeType type = k_types[data[0] % (sizeof(k_types) / sizeof(k_types[0]))];
    const int rate = k_rates[data[1] % (sizeof(k_rates) / sizeof(k_rates[0]))];
    codec_audio_r codec;
    codec.x_new_instance();
    codec.set_code_type(type);
    codec.init();
    size_t at = 2;
    while (at + 2 <= size) {
        const int room = (data[at] * k_max_room) / 255;
        size_t length = data[at + 1] * 4u;  // up to 1020 bytes
        at += 2;
        if (length > size - at) length = size - at;
        // Exact-size copies, so that any read past the packet is caught.
        std::vector<uint8_t> packet(data + at, data + at + length);
        at += length;
        std::vector<uint8_t> out(static_cast<size_t>(room));
        int out_length = room;
        const int rc = codec.decode(out.data(), &out_length, packet.data(),
                                    static_cast<int>(packet.size()), rate);
        if (rc == 0 && (out_length < 0 || out_length > room)) __builtin_trap();
    }
    codec.release();
    return 0;
}
