/*
 * Renders text as a run of fixed 3200-sample blocks. fsk_gen_data lays out the head and text in a
 * padded buffer and builds the symbol and sweep tables once per call. It hands each 16-byte slice,
 * block number in front, to fsk_gen_frame. That function turns preamble, CRC, frame and inverted
 * CRC into 160 bits and mixes their symbols onto the sweep.
 */
#include "fsk.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "crc8.h"
#include "wave_limits.h"
#include "wave_trace.h"

namespace {

constexpr int k_head_bytes = 3;
constexpr int k_bits_per_block = 8 * (1 + 1 + k_fsk_frame_bytes + 1);
constexpr int k_clamp = 30000;
constexpr float k_level = 15000.0f;
constexpr float k_quarter_turn = 1.5707964f;
constexpr float k_full_turn = 6.2831855f;
constexpr int k_longest_period = 34;
constexpr int k_shortest_period = 19;
constexpr int k_fill_step = 9521;

// trunc(level × sin(angle) + 0.5) with the sine taken in double precision
// of the single-precision angle and everything else single precision, as
// the cameras' reference samples were made.
int16_t level_sine(float angle) {
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    return static_cast<int16_t>(static_cast<int>(k_level * s + 0.5f));
}

}  // namespace

int16_t* i_gen_chrip_sweep(int16_t* out, int repeats) {
    for (int p = k_longest_period; p >= k_shortest_period; --p) {
        const float step = k_full_turn / static_cast<float>(p);
        // Each pass runs repeats whole periods of p samples, so one sweep spans (34+19)·16/2 = 424
        // samples times repeats.
        for (int i = 0; i < repeats * p; ++i) *out++ = level_sine(step * static_cast<float>(i));
    }
    return out;
}

void i_gen_chrip(fsk_tables_t* t) {
    for (int i = 0; i < k_fsk_symbol_samples; ++i) {
        // Quarter-turn sampling begins 0, 15000, 0, -14999, because the +0.5 and truncation toward
        // zero move -15000 up.
        t->symbol[i] = level_sine(static_cast<float>(i) * k_quarter_turn);
        t->negated[i] = static_cast<int16_t>(-t->symbol[i]);
    }
    std::fill(std::begin(t->chirp), std::end(t->chirp), int16_t{0});
    int16_t* p = t->chirp;
    // Sweeps of 4, 2 and 1 repeats follow each other: 7 × 424 = 2968 samples, leaving the last 232
    // at zero.
    for (int repeats : {4, 2, 1}) p = i_gen_chrip_sweep(p, repeats);
    // 7 × 424 samples: the sweeps end well inside the block.
    static_assert(7 * ((k_longest_period + k_shortest_period) * 16 / 2) <= k_fsk_block_samples);
}

uint8_t* fsk_byte_to_bits(uint8_t* out, uint8_t byte) {
    for (int b = 7; b >= 0; --b) {
        *out = (byte >> b) & 1u;
        dtmf_log("%d", *out);
        ++out;
    }
    dtmf_log(" ");
    return out;
}

int16_t* fsk_gen_frame(const fsk_tables_t* t, int16_t* out, const uint8_t* frame) {
    // This CRC covers the whole frame, block number included, unlike the head's CRC of the text
    // alone.
    const uint8_t c = audp_crc8(frame, k_fsk_frame_bytes);
    uint8_t bits[k_bits_per_block];
    uint8_t* b = fsk_byte_to_bits(bits, k_fsk_preamble);
    b = fsk_byte_to_bits(b, c);
    for (int i = 0; i < k_fsk_frame_bytes; ++i) b = fsk_byte_to_bits(b, frame[i]);
    fsk_byte_to_bits(b, static_cast<uint8_t>(c ^ 0xFF));
    dtmf_log("\n");

    // The sweep is copied whole first, so the 640 samples after the 160 × 16 = 2560 symbol samples
    // keep the sweep and silence unchanged.
    std::copy(std::begin(t->chirp), std::end(t->chirp), out);
    for (int j = 0; j < k_bits_per_block; ++j) {
        const int16_t* table = bits[j] ? t->symbol : t->negated;
        for (int k = 0; k < k_fsk_symbol_samples; ++k) {
            const int at = k_fsk_symbol_samples * j + k;
            // A 1 bit adds the half-level sine and a 0 bit its negation. The sum is scaled by 4/3
            // in integer arithmetic and clamped to ±30000.
            const int x = t->chirp[at] + table[k] / 2;
            out[at] = static_cast<int16_t>(std::clamp(4 * x / 3, -k_clamp, k_clamp));
        }
    }
    return out + k_fsk_block_samples;
}

int32_t fsk_gen_data(const uint8_t* text, int32_t length, int16_t* out, int32_t capacity) {
    if (length < 0 || length > k_wave_text_max || (text == nullptr && length > 0)) return 0;
    const int32_t message = length + k_head_bytes;
    // A 20-byte text is 23 bytes with the head, so (23 + 15) / 16 = 2 blocks and 6400 samples. 252
    // bytes make 255 and 16 blocks.
    const int32_t blocks = (message + k_fsk_block_bytes - 1) / k_fsk_block_bytes;
    const int32_t needed = blocks * k_fsk_block_samples;
    if (out == nullptr || capacity < needed) return -needed;

    uint8_t w[k_fsk_buffer_bytes];
    for (int k = 0; k < k_fsk_buffer_bytes; ++k)
        w[k] = static_cast<uint8_t>((k * k_fill_step) % 256);
    w[0] = static_cast<uint8_t>(length & 0xFF);
    w[1] = static_cast<uint8_t>((length >> 8) & 0xFF);
    w[2] = audp_crc8(text, static_cast<size_t>(length));
    std::copy(text, text + length, w + k_head_bytes);

    auto tables = std::make_unique<fsk_tables_t>();
    i_gen_chrip(tables.get());
    int16_t* p = out;
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t frame[k_fsk_frame_bytes];
        frame[0] = static_cast<uint8_t>(b);
        std::copy(w + k_fsk_block_bytes * b, w + k_fsk_block_bytes * (b + 1), frame + 1);
        p = fsk_gen_frame(tables.get(), p, frame);
    }
    return needed;
}
