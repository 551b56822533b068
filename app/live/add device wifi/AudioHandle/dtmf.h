#pragma once
// Multi-tone symbols of the tone encoder: every symbol is a sum of sine
// tones from a table of 16 frequencies (2030 + 200·k Hz), three quarters of
// the symbol sounding and the last quarter silent.
//
// Mode word: bits 0-3 data mode (1-8), bits 4-7 duration index (0, 40, 50,
// 80, 100, 125 ms), bits 8-11 rate index (0, 8000, 16000, 32000, 44100
// samples per second), bit 8 also the CRC flag, bit 12 the convolutional
// code flag.

#include <cstdint>

#include "bit_fifo.h"

inline constexpr int k_dtmf_tone_count = 16;
inline constexpr uint32_t k_dtmf_start_mark_hz = 1030;
inline constexpr uint32_t k_dtmf_end_mark_hz = 1230;
inline constexpr uint32_t k_dtmf_crc_flag = 0x100;
inline constexpr uint32_t k_dtmf_conv_flag = 0x1000;

uint32_t dtmf_tone_hz(int k);
int dtmf_sample_rate(uint32_t mode);
// rate × duration / 1000; 0 for an index outside the tables.
int dtmf_symbol_samples(uint32_t mode);
// The control entries' mode word: the same rate, 100 ms, data mode 1.
uint32_t dtmf_control_mode(uint32_t mode);
// Symbols one data byte gives in the mode's data mode (0 for a bad mode).
int dtmf_symbols_per_byte(uint32_t mode);

// One symbol of the tones in freqs (0 entries are silent) at amplitude
// 16384 / divisor; returns its sample count.
int dtmf_gen_tones(uint32_t mode, const uint32_t* freqs, int count, int divisor, int16_t* out);
// Data symbols for every bit in the FIFO, by the data mode; returns the
// sample count (0, with the FIFO drained, for a data mode outside 1-8).
int dtmf_gen_data_bits(uint32_t mode, bit_fifo_t* fifo, int16_t* out);
// Renders list[*position ..] into out while the capacity (in samples) takes
// the next entry whole; advances *position; returns the sample count.
int dtmf_gen_symbols(uint32_t mode, const uint16_t* list, int count, int* position, int16_t* out,
                     int capacity);

// Symbol entries of a message.
inline constexpr uint16_t k_dtmf_entry_start = 0x100;
inline constexpr uint16_t k_dtmf_entry_header = 0x200;
inline constexpr uint16_t k_dtmf_entry_end = 0x400;
