#include "bitmap/yuv_convert.h"

#include <cstddef>
#include <cstring>

namespace {

struct block_row {
    const uint8_t* y0;
    const uint8_t* y1;
    const uint8_t* u;
    const uint8_t* v;
    unsigned char* out0;
    unsigned char* out1;
};

// Pixels are written with memcpy: out_stride is the caller's and need not
// keep the words aligned.
template <int Bpp>
void store_pair(unsigned char* dst, uint32_t left, uint32_t right) {
    if constexpr (Bpp == 2) {
        const uint32_t word = (left & 0xFFFF) | (right << 16);
        std::memcpy(dst, &word, 4);
    } else if constexpr (Bpp == 4) {
        const uint32_t words[2] = {left, right};
        std::memcpy(dst, words, 8);
    } else {
        const unsigned char bytes[6] = {
            static_cast<unsigned char>(left),       static_cast<unsigned char>(left >> 8),
            static_cast<unsigned char>(left >> 16), static_cast<unsigned char>(right),
            static_cast<unsigned char>(right >> 8), static_cast<unsigned char>(right >> 16)};
        std::memcpy(dst, bytes, 6);
    }
}

template <int Bpp>
void convert_row(const block_row& row, int blocks, const CYUVTable& t) {
    const int32_t* cb_b = t.cb_to_blue();
    const int32_t* cb_g = t.cb_to_green();
    const int32_t* cr_g = t.cr_to_green();
    const int32_t* cr_r = t.cr_to_red();
    const uint32_t* red = t.red();
    const uint32_t* green = t.green();
    const uint32_t* blue = t.blue();
    for (int j = 0; j < blocks; ++j) {
        const int u = row.u[j];
        const int v = row.v[j];
        const int b = cb_b[u];
        const int g = cb_g[u] + cr_g[v];
        const int r = cr_r[v];
        auto pixel = [&](int y) { return red[y + r] + green[y - g] + blue[y + b]; };
        store_pair<Bpp>(row.out0 + 2 * j * Bpp, pixel(row.y0[2 * j]), pixel(row.y0[2 * j + 1]));
        store_pair<Bpp>(row.out1 + 2 * j * Bpp, pixel(row.y1[2 * j]), pixel(row.y1[2 * j + 1]));
    }
}

template <int Bpp>
void convert(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
             const CYUVTable& t) {
    const int blocks = p.width / 2;
    for (int i = 0; i < p.height / 2; ++i) {
        block_row row;
        row.y0 = p.y + static_cast<ptrdiff_t>(2 * i) * p.y_stride;
        row.y1 = row.y0 + p.y_stride;
        row.u = p.u + static_cast<ptrdiff_t>(i) * p.u_stride;
        row.v = p.v + static_cast<ptrdiff_t>(i) * p.v_stride;
        row.out0 = out + static_cast<ptrdiff_t>(2 * i) * out_stride;
        row.out1 = row.out0 + out_stride;
        convert_row<Bpp>(row, blocks, t);
    }
}

}  // namespace

void yuv_convert(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
                 const CYUVTable& table) {
    if (!out || !p.y || !p.u || !p.v || p.width < 2 || p.height < 2) return;
    switch (table.bytes_per_pixel()) {
        case 2:
            convert<2>(p, out, out_stride, table);
            break;
        case 3:
            convert<3>(p, out, out_stride, table);
            break;
        case 4:
            convert<4>(p, out, out_stride, table);
            break;
        default:
            break;
    }
}
