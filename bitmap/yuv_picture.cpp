/*
 * Keeps the three planes of a 4:2:0 picture as one record that either points into planes held
 * elsewhere or, when owned is set, also holds the single block allocated for them. Each operation
 * that replaces the record calls clear first, or keeps the owned block on purpose, so an owned
 * block is released through clear or the destructor. References and windows copy plane pointers
 * and strides; only alloc_pic and clone allocate. Conversion passes the record to yuv_convert with
 * the table of the requested format.
 */
#include "bitmap/yuv_picture.h"

#include <cstddef>
#include <cstring>

#include "bas/mem.h"
#include "bitmap/yuv_convert.h"
#include "bitmap/yuv_table.h"

namespace {

// A window into planes that may come from anywhere (refer_data takes the
// caller's word), so the offset is applied without pointer arithmetic
// assumptions; a missing plane stays missing.
uint8_t* offset_plane(uint8_t* plane, int64_t offset) {
    // A null plane stays null rather than turning into the bare offset, so a window of a picture
    // without planes still has none.
    if (!plane) return nullptr;
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(plane) +
                                      static_cast<uintptr_t>(offset));
}

// Fills rec with an owning layout of one zeroed block.
bool allocate(int width, int height, int y_stride, int uv_stride, yuv_picture_record_t* rec) {
    // Refused sizes leave rec untouched. Chroma rows are counted as height / 2, so an odd last
    // luma row gets no chroma row.
    if (width < 0 || height < 0 || y_stride < width || uv_stride < width / 2) return false;
    const int64_t y_bytes = static_cast<int64_t>(y_stride) * height;
    const int64_t c_bytes = static_cast<int64_t>(uv_stride) * height / 2;
    // For 64x48 with y_stride 64 and uv_stride 32: y_bytes 3072, c_bytes 768, total 4608; u starts
    // at 3072 and v at 3840 in the one block.
    const int64_t total = y_bytes + 2 * c_bytes;
    // The limit also keeps total within the uint32_t passed to the allocator.
    if (total > k_max_picture_bytes) return false;
    uint8_t* block = static_cast<uint8_t*>(mem_zalloc(static_cast<uint32_t>(total)));
    *rec = yuv_picture_record_t{width,     height, y_stride,        uv_stride,
                                uv_stride, block,  block + y_bytes, block + y_bytes + c_bytes,
                                block};
    // Both chroma planes take uv_stride, and owned is the block itself so that clear frees it.
    return true;
}

void copy_rows(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int row_bytes,
               int rows) {
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<ptrdiff_t>(r) * dst_stride,
                    src + static_cast<ptrdiff_t>(r) * src_stride, static_cast<size_t>(row_bytes));
}

}  // namespace

yuv_t::~yuv_t() {
    clear();
}

void yuv_t::clear() {
    // Only an owned block is freed; referred planes belong to whoever supplied them. The empty
    // record makes a second clear do nothing.
    if (record_.owned) mem_free(record_.owned);
    record_ = yuv_picture_record_t{};
}

bool yuv_t::alloc_pic(int width, int height, int y_stride, int uv_stride) {
    clear();  // an owned block would otherwise be lost
    yuv_picture_record_t rec{};
    // On refusal the picture stays empty, since clear already ran.
    if (!allocate(width, height, y_stride, uv_stride, &rec)) return false;
    record_ = rec;
    return true;
}

void yuv_t::refer_data(int width, int height, int y_stride, int u_stride, int v_stride, void* y,
                       void* u, void* v) {
    clear();
    // The record owns nothing, so clear and the destructor never free these planes.
    record_ = yuv_picture_record_t{width,
                                   height,
                                   y_stride,
                                   u_stride,
                                   v_stride,
                                   static_cast<uint8_t*>(y),
                                   static_cast<uint8_t*>(u),
                                   static_cast<uint8_t*>(v),
                                   nullptr};
}

void yuv_t::refer_image(yuv_t* other) {
    if (other == this) return;  // clearing first would free the planes it refers to
    if (!other) {
        clear();
        return;
    }
    // Copied before clear, which frees only this picture's own block.
    const yuv_picture_record_t src = other->record_;
    clear();
    record_ = src;
    // The planes stay other's, so this picture's planes are only usable while other keeps them.
    record_.owned = nullptr;
}

void yuv_t::refer_sub_image(yuv_t* other, int x, int y, int width, int height) {
    if (!other) {
        clear();
        return;
    }
    const yuv_picture_record_t src = other->record_;
    // Worked in 64-bit so that x + width cannot overflow int. x is clamped into the picture and
    // made even, as a chroma sample covers two luma columns; the size is cut at the right and
    // bottom edges and the width made even.
    int64_t wx = x, wy = y, ww = width, wh = height;
    if (wx >= src.width) wx = static_cast<int64_t>(src.width) - 1;
    if (wy >= src.height) wy = static_cast<int64_t>(src.height) - 1;
    if (wx > 0 && wx % 2 != 0) wx -= 1;
    if (wx < 0) wx = 0;
    if (wy < 0) wy = 0;
    // For a 100x60 parent with x 33, y 10, width 40, height 80: wx becomes 32, ww stays 40, wh is
    // cut to 50.
    if (wx + ww > src.width) ww = src.width - wx;
    if (wy + wh > src.height) wh = src.height - wy;
    if (ww > 0 && ww % 2 != 0) ww -= 1;
    if (ww < 0) ww = 0;
    if (wh < 0) wh = 0;

    // A window of its own planes keeps the block it owns.
    uint8_t* keep = (other == this) ? record_.owned : nullptr;
    if (!keep) clear();
    // With that example, y starts 10 rows plus 32 bytes in and each chroma plane 5 rows plus 16
    // bytes in; the parent's strides are kept so rows still step through the parent's planes.
    record_ = yuv_picture_record_t{static_cast<int32_t>(ww),
                                   static_cast<int32_t>(wh),
                                   src.y_stride,
                                   src.u_stride,
                                   src.v_stride,
                                   offset_plane(src.y, wy * src.y_stride + wx),
                                   offset_plane(src.u, (wy / 2) * src.u_stride + wx / 2),
                                   offset_plane(src.v, (wy / 2) * src.v_stride + wx / 2),
                                   keep};
}

bool yuv_t::clone(yuv_t* other) {
    if (!other) return false;
    const yuv_picture_record_t src = other->record_;
    // An empty source may lack planes; only one with pixels must have all three.
    const bool has_pixels = src.width > 0 && src.height > 0;
    if (has_pixels && (!src.y || !src.u || !src.v)) return false;
    yuv_picture_record_t rec{};
    // Refuses as alloc_pic does; the copy takes the source strides, with u_stride serving both
    // chroma planes.
    if (!allocate(src.width, src.height, src.y_stride, src.u_stride, &rec)) return false;
    // Only the visible part is read: a window's last row ends before its
    // stride does, and its parent's plane may end there too.
    if (has_pixels) {
        copy_rows(rec.y, rec.y_stride, src.y, src.y_stride, src.width, src.height);
        copy_rows(rec.u, rec.u_stride, src.u, src.u_stride, src.width / 2, src.height / 2);
        copy_rows(rec.v, rec.v_stride, src.v, src.v_stride, src.width / 2, src.height / 2);
    }
    // The new block is filled before clear frees the old one, which is what lets other be this
    // picture.
    clear();
    record_ = rec;
    return true;
}

void yuv_t::yuv2rgb(unsigned char* out, int out_stride, EBitmapFormat format, bool) const {
    // A format without a table writes nothing to out.
    if (const CYUVTable* table = yuv_table_for_format(format))
        yuv_convert(record_, out, out_stride, *table);
}
