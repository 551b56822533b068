/*
 * Converts between 16-bit linear samples and 8-bit G.711 codes. Encoding reduces the sample to a
 * magnitude, finds its segment by scanning a table of segment ends, and packs the segment with
 * four quantization bits. A mask then flips bits and carries the sign, and decoding undoes these
 * steps in reverse order.
 */
#include "codec/g711.h"

namespace {

constexpr int k_sign_bit = 0x80;
constexpr int k_quant_mask = 0x0F;
constexpr int k_seg_shift = 4;
constexpr int k_seg_mask = 0x70;
constexpr int k_ulaw_bias = 0x84;
constexpr int k_ulaw_clip = 8159;

constexpr int16_t k_alaw_seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int16_t k_ulaw_seg_end[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

// Returns the first segment whose end is at least value; 8 means beyond the last.
int segment(int value, const int16_t* ends) {
    for (int i = 0; i < 8; ++i)
        if (value <= ends[i]) return i;
    return 8;
}

}  // namespace

uint8_t g711_linear_to_alaw(int16_t sample) {
    // A-law works on 13 bits, so the sample is shifted down by 3.
    int pcm = sample >> 3;
    int mask;
    if (pcm >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Negative values use the one's complement as their magnitude, so -1 maps to 0.
        pcm = -pcm - 1;
    }
    const int seg = segment(pcm, k_alaw_seg_end);
    // Magnitudes past the last segment saturate to the largest code of their sign.
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int code = seg << k_seg_shift;
    // Segments 0 and 1 have the same step size, so both shift by 1.
    code |= (seg < 2 ? pcm >> 1 : pcm >> seg) & k_quant_mask;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t g711_alaw_to_linear(uint8_t code) {
    const int a = code ^ 0x55;
    int t = (a & k_quant_mask) << 4;
    const int seg = (a & k_seg_mask) >> k_seg_shift;
    switch (seg) {
        case 0:
            t += 8;
            break;
        case 1:
            t += 0x108;
            break;
        default:
            t += 0x108;
            t <<= seg - 1;
    }
    return static_cast<int16_t>((a & k_sign_bit) ? t : -t);
}

uint8_t g711_linear_to_ulaw(int16_t sample) {
    int pcm = sample >> 2;
    int mask;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    // Large magnitudes are clipped: 32767 >> 2 = 8191 becomes 8159.
    if (pcm > k_ulaw_clip) pcm = k_ulaw_clip;
    pcm += k_ulaw_bias >> 2;
    const int seg = segment(pcm, k_ulaw_seg_end);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (seg << k_seg_shift) | ((pcm >> (seg + 1)) & k_quant_mask);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t g711_ulaw_to_linear(uint8_t code) {
    const int u = ~code & 0xFF;
    int t = ((u & k_quant_mask) << 3) + k_ulaw_bias;
    // The segment number shifts the biased mantissa left, and subtracting the bias afterwards
    // restores zero for the smallest code.
    t <<= (u & k_seg_mask) >> k_seg_shift;
    return static_cast<int16_t>((u & k_sign_bit) ? (k_ulaw_bias - t) : (t - k_ulaw_bias));
}
