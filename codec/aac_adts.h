#pragma once
// The 7-byte ADTS header (MPEG-4, AAC LC, no CRC) in front of each AAC
// packet, so that packets decode on their own as a stream.

#include <cstdint>

inline constexpr int k_adts_header_size = 7;

// Index of the sample rate in the ADTS rate table, or -1.
int adts_rate_index(int sample_rate);

// frame_length counts the header and the payload.
void adts_write_header(uint8_t* out, int rate_index, int channels, int frame_length);
