#pragma once
// Hand-vectorised block rows of the colour conversion, for the machines that
// have the instructions. Each converts the leading whole groups of a block
// row (two luma rows sharing one chroma row) and answers how many blocks it
// did; the caller converts the rest. Their pixels are the table's, exactly.

#include <cstdint>

struct yuv_block_row {
    const uint8_t* y0;
    const uint8_t* y1;
    const uint8_t* u;
    const uint8_t* v;
    unsigned char* out0;
    unsigned char* out1;
};

// True when the processor runs AVX2 (checked once).
bool yuv_rows_avx2_available();

// Blocks per step of the AVX2 rows: 32 pixels of each luma row.
inline constexpr int k_avx2_row_blocks = 16;

// 32-bit pixels (B, G, R, pad: 0, or 0xFF for opaque pixels) and RGB 5:6:5
// words; only on a machine with AVX2.
int yuv_rows_avx2_rgb32(const yuv_block_row& row, int blocks, uint8_t pad);
int yuv_rows_avx2_rgb565(const yuv_block_row& row, int blocks);
