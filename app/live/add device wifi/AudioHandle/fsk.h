#pragma once
// The block encoder: the text behind a 3-byte head (16-bit little-endian
// length, CRC-8) is cut into 16-byte blocks, and each block, numbered in its
// first frame byte, is sent as 160 phase-keyed bit symbols of 16 samples
// added onto a fixed low-frequency sweep of 3200 samples (0.4 s at 8000
// samples per second).

#include <cstdint>

inline constexpr int k_fsk_block_samples = 3200;
inline constexpr int k_fsk_block_bytes = 16;
inline constexpr int k_fsk_frame_bytes = 17;
inline constexpr int k_fsk_symbol_samples = 16;
inline constexpr int k_fsk_buffer_bytes = 4096;
inline constexpr uint8_t k_fsk_preamble = 0x72;

// 0 for a refused text (longer than the encoders take, or a negative
// length); the negated number of samples needed when out is null or
// capacity (in samples) too small; else the number of samples written.
int32_t fsk_gen_data(const uint8_t* text, int32_t length, int16_t* out, int32_t capacity);

// Pieces, open for tests.
struct fsk_tables_t {
    int16_t symbol[k_fsk_symbol_samples];   // a quarter-rate sine
    int16_t negated[k_fsk_symbol_samples];  // its negation
    int16_t chirp[k_fsk_block_samples];     // three sweeps, then silence
};
void i_gen_chrip(fsk_tables_t* tables);
// One sweep through the periods 34 down to 19, each repeats times; returns
// the position after it.
int16_t* i_gen_chrip_sweep(int16_t* out, int repeats);
int16_t* fsk_gen_frame(const fsk_tables_t* tables, int16_t* out, const uint8_t* frame);
// Eight bit flags, most significant first.
uint8_t* fsk_byte_to_bits(uint8_t* out, uint8_t byte);
