#pragma once
// YUV 4:2:0 to packed RGB through a conversion table.

#include "bitmap/picture_types.h"
#include "bitmap/yuv_table.h"

// Writes the picture's 2x2 blocks into out, rows top-down, out_stride bytes
// apart; a last odd row or column is not written. A picture without planes or
// of less than one block writes nothing.
void yuv_convert(const yuv_picture_record_t& picture, unsigned char* out, int out_stride,
                 const CYUVTable& table);

// The same conversion, every pixel summed from the table's packed channel
// entries. yuv_convert takes this road for the packings it has no row form
// for; its pixels are the reference the row form must match.
void yuv_convert_by_table(const yuv_picture_record_t& picture, unsigned char* out, int out_stride,
                          const CYUVTable& table);
