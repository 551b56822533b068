/*
 * Keeps a bitmap as one allocated block laid out as a BMP file: a 14-byte file header, the info
 * header (40 bytes for 32-bit pixels, or 52 with the 5:6:5 masks for 16-bit), then the pixels.
 * make_image allocates and lays out that block, and point_into sets the header and pixel pointers
 * into it. decode_from, clone and the accessors all rely on those pointers, and clear frees the
 * block and resets every field. Row lookups read the sign of biHeight: a positive value means the
 * rows are stored bottom-up.
 */
#include "bitmap/rgb_bitmap.h"

#include <cstdlib>
#include <cstring>

#include "bas/mem.h"

namespace {

// memcpy writes the value at any alignment, in host byte order.
void put_u16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
void put_u32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Widened to 64 bits before llabs, so a biHeight of INT32_MIN still has a representable magnitude.
int64_t abs_height(const QV_BITMAPINFOHEADER_EX* h) {
    return std::llabs(static_cast<int64_t>(h->biHeight));
}

}  // namespace

bitmap_t::~bitmap_t() {
    clear();
}

// Answers false and leaves the bitmap as it was.
bool bitmap_t::init(int, int, EBitmapFormat, bool) {
    return false;
}

// Leaves the object in its default-constructed state, so it can be refilled or destroyed
// afterwards.
void bitmap_t::clear() {
    if (image_) mem_free(image_);
    image_size_ = 0;
    pixel_size_ = 0;
    image_ = nullptr;
    pixels_ = nullptr;
    format_ = k_bitmap_none;
    file_header_ = nullptr;
    info_header_ = nullptr;
}

// All three pointers are derived from image_, so they must be set again each time image_ is
// reallocated.
void bitmap_t::point_into(uint32_t info_header_size) {
    file_header_ = image_;
    info_header_ = reinterpret_cast<QV_BITMAPINFOHEADER_EX*>(image_ + k_bmp_file_header_size);
    pixels_ = image_ + k_bmp_file_header_size + info_header_size;
}

// Copying from null or from itself changes nothing; an empty source leaves this bitmap empty.
void bitmap_t::clone(bitmap_t* other) {
    if (!other || other == this) return;
    clear();
    if (!other->image_) return;
    format_ = other->format_;
    image_size_ = other->image_size_;
    pixel_size_ = other->pixel_size_;
    image_ = static_cast<uint8_t*>(mem_malloc(image_size_));
    std::memcpy(image_, other->image_, image_size_);
    // The info header length is recovered from the sizes: for a 32-bit copy with 4000 pixel bytes,
    // 4054 - 4000 - 14 = 40.
    point_into(image_size_ - pixel_size_ - k_bmp_file_header_size);
}

int bitmap_t::width() const {
    return info_header_ ? info_header_->biWidth : -1;
}

int bitmap_t::height() const {
    return info_header_ ? static_cast<int>(abs_height(info_header_)) : -1;
}

int bitmap_t::scanline_width() const {
    if (!info_header_) return -1;
    const int64_t h = abs_height(info_header_);
    // The row length is derived from biSizeImage: for example, 4000 bytes over a height of 10
    // gives 400 bytes per row. A height of zero answers 0 instead of dividing by zero.
    return h == 0 ? 0 : static_cast<int>(info_header_->biSizeImage / h);
}

bool bitmap_t::is_updown_bitmap() const {
    return info_header_ && info_header_->biHeight < 0;
}

void* bitmap_t::file_image_data(unsigned* size) const {
    if (size) *size = image_size_;
    return image_;
}

void* bitmap_t::image_data(unsigned* size) const {
    if (size) *size = pixel_size_;
    return pixels_;
}

void* bitmap_t::scanline_data(int row) const {
    if (!info_header_) return nullptr;
    const int64_t h = abs_height(info_header_);
    if (row < 0 || row >= h) return nullptr;
    // Bottom-up storage flips the index: with a height of 10, row 0 is stored row 9.
    const int64_t stored = info_header_->biHeight > 0 ? h - 1 - row : row;
    return pixels_ + stored * scanline_width();
}

void bitmap_t::decode_from(const QV_BITMAPINFOHEADER_EX* header, const unsigned char* pixels,
                           int size) {
    if (!pixels) {
        clear();
        return;
    }
    // make_image has already cleared the bitmap and checked the header, so a null result leaves
    // the bitmap empty.
    unsigned char* out = make_image(header, size);
    if (out) std::memcpy(out, pixels, static_cast<size_t>(size));
}

unsigned char* bitmap_t::make_image(const QV_BITMAPINFOHEADER_EX* header, int size) {
    clear();
    if (!header || size < 0) return nullptr;
    EBitmapFormat format = k_bitmap_none;
    uint32_t header_size = 0;
    if (header->biBitCount == 32) {
        format = k_bitmap_bgr0_1;
        header_size = k_bmp_info_header_size;
    } else if (header->biBitCount == 16) {
        format = k_bitmap_rgb565;
        header_size = k_bmp_info_header_masks_size;
    } else {
        return nullptr;
    }
    // scanline_data walks image size / height bytes per row over every row,
    // so the image size must lie within the pixels handed over.
    if (header->biSizeImage > static_cast<uint32_t>(size)) return nullptr;

    // Every byte is written below or by the caller, so the block is not
    // cleared first: for a large picture that would be a pass over memory as
    // long as the conversion's.
    const uint32_t total = k_bmp_file_header_size + header_size + static_cast<uint32_t>(size);
    // total = 14 + header_size + size; for example, 14 + 40 + 4000 = 4054 for a 32-bit image with
    // 4000 pixel bytes.
    image_ = static_cast<uint8_t*>(mem_malloc(total));
    put_u16(image_, 0x4D42);  // "BM"
    put_u32(image_ + 2, total);
    put_u32(image_ + 6, 0);
    // Offset of the pixels from the start of the file: 54 for 32-bit images, 66 for 16-bit ones.
    put_u32(image_ + 10, k_bmp_file_header_size + header_size);
    // Only header_size bytes are copied, so a 32-bit image carries no colour masks.
    std::memcpy(image_ + k_bmp_file_header_size, header, header_size);
    image_size_ = total;
    pixel_size_ = static_cast<uint32_t>(size);
    format_ = format;
    point_into(header_size);
    return pixels_;
}
