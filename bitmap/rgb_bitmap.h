#pragma once
// RGB bitmap kept as a complete in-memory BMP file image: file header, info
// header (with colour masks for 16-bit pixels), then the pixels.

#include <cstdint>

#include "bas/bio_base.h"
#include "bitmap/bitmap.h"
#include "bitmap/picture_types.h"

class bitmap_t : public bio_base_t<bitmap_t> {
public:
    bitmap_t() = default;
    virtual ~bitmap_t();

    // Bitmaps are made with decode_from; init is kept for the interface and
    // answers false.
    bool init(int width, int height, EBitmapFormat format, bool flag);
    void clear();
    void clone(bitmap_t* other);
    bool valid() const { return image_ != nullptr; }
    int width() const;
    int height() const;
    EBitmapFormat format() const { return format_; }
    int scanline_width() const;
    bool is_updown_bitmap() const;
    void* file_image_data(unsigned* size) const;
    void* image_data(unsigned* size) const;
    QV_BITMAPINFOHEADER_EX* info_header() const { return info_header_; }
    // Row 0 is the top row whichever way the rows are stored.
    void* scanline_data(int row) const;
    // Takes a 32-bit or 16-bit header and size bytes of pixels. Anything else,
    // and a header whose image size or rows do not fit in size, leaves the
    // bitmap empty.
    void decode_from(const QV_BITMAPINFOHEADER_EX* header, const unsigned char* pixels, int size);
    // decode_from without the pixels: the bitmap gets the file image of a
    // header and size bytes of pixels that are left unwritten, and the answer
    // points at them for the caller to fill (so a converter writes straight
    // into the bitmap's block). Null, and an empty bitmap, for whatever
    // decode_from refuses.
    unsigned char* make_image(const QV_BITMAPINFOHEADER_EX* header, int size);

    // The object behind a reference of this process.
    static bitmap_t* from(const bitmap_r& ref) { return static_cast<bitmap_t*>(ref.x_self()); }

private:
    void point_into(uint32_t info_header_size);

    uint32_t image_size_ = 0;
    uint32_t pixel_size_ = 0;
    uint8_t* image_ = nullptr;
    uint8_t* pixels_ = nullptr;
    EBitmapFormat format_ = k_bitmap_none;
    uint8_t* file_header_ = nullptr;
    QV_BITMAPINFOHEADER_EX* info_header_ = nullptr;
};
