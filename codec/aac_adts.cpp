/*
 * Finds a sample rate's ADTS index and writes the seven-byte ADTS header for an AAC LC frame of a
 * given length.
 */
#include "codec/aac_adts.h"

namespace {

constexpr int k_rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                           22050, 16000, 12000, 11025, 8000,  7350};
constexpr int k_profile_lc = 1;  // object type 2 (AAC LC) minus one
constexpr int k_buffer_fullness_vbr = 0x7FF;

}  // namespace

// Linear search: 44100 gives 4, a rate not listed gives -1.
int adts_rate_index(int sample_rate) {
    for (int i = 0; i < static_cast<int>(sizeof(k_rates) / sizeof(k_rates[0])); ++i)
        if (k_rates[i] == sample_rate) return i;
    return -1;
}

void adts_write_header(uint8_t* out, int rate_index, int channels, int frame_length) {
    out[0] = 0xFF;
    out[1] = 0xF1;  // sync end, MPEG-4, layer 0, no CRC
    out[2] = static_cast<uint8_t>((k_profile_lc << 6) | ((rate_index & 0xF) << 2) |
                                  ((channels >> 2) & 0x1));
    // frame_length spans 13 bits over bytes 3 to 5: for 419, byte 3 gets 0, byte 4 gets 52 and
    // byte 5 gets 3 in its top three bits.
    out[3] = static_cast<uint8_t>(((channels & 0x3) << 6) | ((frame_length >> 11) & 0x3));
    out[4] = static_cast<uint8_t>((frame_length >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((frame_length & 0x7) << 5) | (k_buffer_fullness_vbr >> 6));
    // The low two bits stay zero: one raw data block per frame.
    out[6] = static_cast<uint8_t>(((k_buffer_fullness_vbr & 0x3F) << 2));
}
