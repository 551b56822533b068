/*
 * Converts a YUV picture to RGB in one zero-filled buffer and writes it as a BMP file in three
 * parts: the file header, the info header (with colour masks for 5:6:5) and the pixel rows. Every
 * argument and size is checked before memory is taken. A failed write or close leaves no file at
 * the path.
 */
#include "utility/local_capture_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "utility/file_writer.h"
#include "utility/record_format.h"
#include "utility/utility_errors.h"

using utility::record_format::store_u32;

namespace {

// Frees the pixel block on every return path; copying is deleted so the block cannot be freed
// twice.
struct mem_block_t {
    explicit mem_block_t(uint32_t n) : p(static_cast<unsigned char*>(mem_zalloc(n))) {}
    ~mem_block_t() { mem_free(p); }
    mem_block_t(const mem_block_t&) = delete;
    mem_block_t& operator=(const mem_block_t&) = delete;
    unsigned char* p;
};

}  // namespace

int local_capture_t::capture(const char* path, yuv_r* picture, EBitmapFormat format) {
    if (!path || !picture || !picture->x_valid()) return k_util_err_argument;
    if (format != k_bitmap_bgr0_1 && format != k_bitmap_bgr0_2 && format != k_bitmap_bgr0_3 &&
        format != k_bitmap_rgb565)
        return k_util_err_argument;

    const int width = picture->width();
    const int height = picture->height();
    // An empty picture has no rows to divide the image into; planes that are
    // missing or narrower than the picture cannot be converted.
    if (width <= 0 || height <= 0) return k_util_err_argument;
    // The chroma planes are half the width, so only half a row of stripe is required for them.
    if (!picture->ydata() || !picture->udata() || !picture->vdata() || picture->ystripe() < width ||
        picture->ustripe() < width / 2)
        return k_util_err_argument;

    const bool rgb565 = format == k_bitmap_rgb565;
    const uint64_t bytes_per_pixel = rgb565 ? 2 : 4;
    // Rows are padded to a multiple of 4 bytes: width 3 at 2 bytes per pixel gives (6 + 3) / 4 * 4
    // = 8.
    const uint64_t stride = (uint64_t(width) * bytes_per_pixel + 3) / 4 * 4;
    const uint64_t image_size = stride * uint64_t(height);
    // The size is checked in 64 bits before it is narrowed to uint32_t for the header fields and
    // the allocation.
    if (image_size > k_max_image_bytes) return k_util_err_argument;
    const uint32_t info_size = rgb565 ? k_bmp_info_header_masks_size : k_bmp_info_header_size;
    const uint32_t pixel_offset = k_bmp_file_header_size + info_size;

    unsigned char file_header[k_bmp_file_header_size] = {'B', 'M'};
    store_u32(file_header + 2, static_cast<uint32_t>(pixel_offset + image_size));
    store_u32(file_header + 10, pixel_offset);

    QV_BITMAPINFOHEADER_EX info{};
    info.biSize = k_bmp_info_header_size;
    info.biWidth = width;
    // A negative height marks the rows as stored top-down.
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = rgb565 ? 16 : 32;
    info.biCompression = rgb565 ? 3 : 0;  // 3: bit fields, given by the masks
    info.biSizeImage = static_cast<uint32_t>(image_size);
    if (rgb565) {
        info.red_mask = k_rgb565_red_mask;
        info.green_mask = k_rgb565_green_mask;
        info.blue_mask = k_rgb565_blue_mask;
    }

    mem_block_t pixels(static_cast<uint32_t>(image_size));
    // The buffer is converted with the padded stride, so the padding bytes stay zero.
    picture->yuv2rgb(pixels.p, static_cast<int>(stride), format, false);

    utility::CFileWriter file;
    if (!file.open(path)) return k_util_err_write;
    const iovec parts[3] = {{file_header, sizeof file_header},
                            {&info, info_size},
                            {pixels.p, static_cast<size_t>(image_size)}};
    if (!file.write_parts(parts, 3)) {
        // Half a picture is no snapshot.
        file.discard();
        return k_util_err_write;
    }
    // All parts were written but the close failed; the path is removed only when it names a
    // regular file.
    if (!file.close()) {
        struct stat st {};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path);
        return k_util_err_write;
    }
    return 0;
}
