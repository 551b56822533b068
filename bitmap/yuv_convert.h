#pragma once
// YUV 4:2:0 to packed RGB through a conversion table.

#include "bitmap/picture_types.h"
#include "bitmap/yuv_table.h"

// Writes the picture's 2x2 blocks into out, rows top-down, out_stride bytes
// apart; a last odd row or column is not written. A picture without planes or
// of less than one block writes nothing.
void yuv_convert(const yuv_picture_record_t& picture, unsigned char* out, int out_stride,
                 const CYUVTable& table);

// The row code of the two packings in use: portable loops the compiler
// vectorises, or AVX2 written out by hand where the processor has it.
// yuv_convert takes the fastest the machine runs; the tests run each.
enum class yuv_rows_kind { portable, avx2 };
bool yuv_rows_available(yuv_rows_kind kind);
// yuv_convert with the given row code (the portable one when the machine
// lacks it).
void yuv_convert_with(yuv_rows_kind kind, const yuv_picture_record_t& picture, unsigned char* out,
                      int out_stride, const CYUVTable& table);

// The same conversion, every pixel summed from the table's packed channel
// entries. yuv_convert takes this road for the packings it has no row form
// for; its pixels are the reference the row form must match.
void yuv_convert_by_table(const yuv_picture_record_t& picture, unsigned char* out, int out_stride,
                          const CYUVTable& table);
