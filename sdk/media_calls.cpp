// The picture and audio codec calls: decoder, pictures, bitmaps and the
// audio codec, each working on the caller's thread.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bas/mem.h"
#include "bitmap/bitmap.h"
#include "bitmap/rgb_bitmap.h"
#include "bitmap/yuv.h"
#include "codec/codec_audio.h"
#include "codec/codec_video.h"
#include "sdk/holders.h"
#include "sdk/media_handles.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_media.h"
#include "utility/frame_data.h"

namespace {

// Audio types the codec object knows; 1 and 3 open but code nothing.
constexpr int k_audio_type_first = 0;
constexpr int k_audio_type_last = 6;

// Compression of a 16-bit bitmap whose pixels are described by the three
// colour masks.
constexpr uint32_t k_bi_bitfields = 3;

// Largest pixel block of a bitmap: its size travels as an int, and a
// picture whose rows would not fit is a corrupt size, not a picture.
constexpr int64_t k_max_bitmap_bytes = INT32_MAX;

// Fills the header for a picture of w x h in format; false for a format that
// has no bitmap, or a picture too large for one.
bool fill_header(QV_BITMAPINFOHEADER_EX& hd, int w, int h, EBitmapFormat format) {
    hd = QV_BITMAPINFOHEADER_EX{};
    int64_t row = 0;
    if (format == k_bitmap_rgb565) {
        row = (int64_t{w} * 2 + 3) / 4 * 4;
        hd.biBitCount = 16;
        hd.biCompression = k_bi_bitfields;
        hd.red_mask = 0xF800;
        hd.green_mask = 0x07E0;
        hd.blue_mask = 0x001F;
    } else if (format >= k_bitmap_bgr0_1 && format <= k_bitmap_bgr0_3) {
        row = (int64_t{w} * 4 + 3) / 4 * 4;
        hd.biBitCount = 32;
    } else {
        return false;
    }
    if (row * h > k_max_bitmap_bytes) return false;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = -h;  // rows top-down
    hd.biPlanes = 1;
    hd.biSizeImage = static_cast<uint32_t>(row * h);
    return true;
}

// Zeroes what the conversion leaves alone in a bitmap of w x h pixels of bpp
// bytes, row_bytes apart: the end of each row from the last whole 2 x 2
// block on (an odd last column and the row's padding), and an odd last row.
void clear_unconverted(unsigned char* pixels, int row_bytes, int w, int h, int bpp) {
    const int converted_rows = h / 2 * 2;
    const int converted_bytes = w / 2 * 2 * bpp;
    if (converted_bytes < row_bytes)
        for (int r = 0; r < converted_rows; ++r)
            std::memset(pixels + static_cast<size_t>(r) * row_bytes + converted_bytes, 0,
                        static_cast<size_t>(row_bytes - converted_bytes));
    if (converted_rows < h)
        std::memset(pixels + static_cast<size_t>(converted_rows) * row_bytes, 0,
                    static_cast<size_t>(h - converted_rows) * row_bytes);
}

}  // namespace

int sdk_video_decoder_open(int codec, sdk_decoder_handle* out) {
    if (!out) return SDK_ERR_PARAM;
    *out = nullptr;
    if (codec != k_video_code_h264 && codec != k_video_code_h264_alt) return SDK_ERR_PARAM;
    codec_video_r decoder;
    decoder.x_new_instance();
    if (!decoder) return SDK_ERR_PARAM;
    if (const int code = decoder.init()) {
        decoder.release();
        return sdk_masked(code);
    }
    *out = holder_new<sdk_decoder_holder>(decoder.x_self());
    return SDK_OK;
}

int sdk_video_decoder_decode(sdk_decoder_handle decoder, const void* data, int length,
                             sdk_yuv_handle* out) {
    if (!decoder || !data || !out || length <= 0) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<codec_video_r> held_decoder = decoder->hold<codec_video_r>();
    if (!held(held_decoder)) return SDK_ERR_NO_OBJECT;
    yuv_r picture;
    picture.x_new_instance();
    if (!picture) return SDK_ERR_CREATE;
    if (held_decoder.get().decode(&picture, data, length) != 0) {
        picture.release();
        return SDK_ERR_DECODE;
    }
    *out = yuv_handle_new(picture);
    return SDK_OK;
}

int sdk_video_decoder_close(sdk_decoder_handle decoder) {
    if (!decoder) return SDK_ERR_PARAM;
    const retained<codec_video_r> taken = decoder->take<codec_video_r>();
    return held(taken) ? SDK_OK : SDK_ERR_NO_OBJECT;
}

int sdk_yuv_get_planes(sdk_yuv_handle picture, YUV_PICTURE* out) {
    if (!picture || !out) return SDK_ERR_PARAM;
    *out = YUV_PICTURE{};
    const retained<yuv_r> held_picture = yuv_handle_hold(picture);
    if (!held(held_picture)) return SDK_ERR_NO_OBJECT;
    const yuv_r p = held_picture.get();
    out->width = static_cast<uint32_t>(p.width());
    out->height = static_cast<uint32_t>(p.height());
    out->y_stride = static_cast<uint32_t>(p.ystripe());
    out->u_stride = static_cast<uint32_t>(p.ustripe());
    out->v_stride = static_cast<uint32_t>(p.vstripe());
    out->y = static_cast<char*>(p.ydata());
    out->u = static_cast<char*>(p.udata());
    out->v = static_cast<char*>(p.vdata());
    return SDK_OK;
}

int sdk_yuv_release(sdk_yuv_handle picture) {
    if (!picture) return SDK_ERR_PARAM;
    const retained<yuv_r> taken = yuv_handle_take(picture);
    return held(taken) ? SDK_OK : SDK_ERR_NO_OBJECT;
}

int sdk_yuv_to_bitmap(sdk_yuv_handle picture, EBitmapFormat format, sdk_bitmap_handle* out) {
    if (!picture || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<yuv_r> held_picture = yuv_handle_hold(picture);
    if (!held(held_picture)) return SDK_ERR_NO_OBJECT;
    const yuv_r p = held_picture.get();
    const int w = p.width();
    const int h = p.height();
    if (w <= 0 || h <= 0) return SDK_ERR_PARAM;
    QV_BITMAPINFOHEADER_EX header;
    if (!fill_header(header, w, h, format)) return SDK_ERR_PARAM;
    bitmap_r bitmap;
    bitmap.x_new_instance();
    if (!bitmap) return SDK_ERR_CREATE;
    // The picture converts straight into the bitmap's own block: one
    // allocation, and no byte written twice.
    const int size = static_cast<int>(header.biSizeImage);
    unsigned char* pixels = bitmap_t::from(bitmap)->make_image(&header, size);
    if (!pixels) {
        bitmap.release();
        return SDK_ERR_CREATE;
    }
    const int row_bytes = size / h;
    if (p.ydata() && p.udata() && p.vdata()) {
        clear_unconverted(pixels, row_bytes, w, h, header.biBitCount / 8);
        p.yuv2rgb(pixels, row_bytes, format, false);
    } else {
        std::memset(pixels, 0, static_cast<size_t>(size));  // nothing to convert
    }
    *out = bitmap_handle_new(bitmap);
    return SDK_OK;
}

int sdk_bitmap_get_data(sdk_bitmap_handle bitmap, unsigned* size, void** out) {
    if (!bitmap || !size || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<bitmap_r> b = bitmap_handle_hold(bitmap);
    if (!held(b)) return SDK_ERR_NO_OBJECT;
    *out = b.get().image_data(size);
    return SDK_OK;
}

int sdk_bitmap_get_info_header(sdk_bitmap_handle bitmap, void** out) {
    if (!bitmap || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<bitmap_r> b = bitmap_handle_hold(bitmap);
    if (!held(b)) return SDK_ERR_NO_OBJECT;
    *out = b.get().info_header();
    return SDK_OK;
}

int sdk_audio_codec_open(int type, sdk_audio_codec_handle* out) {
    if (!out) return SDK_ERR_PARAM;
    *out = nullptr;
    if (type < k_audio_type_first || type > k_audio_type_last) return SDK_ERR_PARAM;
    codec_audio_r codec;
    codec.x_new_instance();
    if (!codec) return SDK_ERR_PARAM;
    codec.set_code_type(static_cast<EAudioCodeType>(type));
    if (const int code = codec.init()) {
        codec.release();
        return sdk_masked(code);
    }
    *out = audio_codec_handle_new(codec);
    return SDK_OK;
}

int sdk_audio_codec_decode(sdk_audio_codec_handle codec, void* out, int* out_length,
                           const char* frame, int length, int sample_rate) {
    // A frame shorter than its media head would hand the codec a negative
    // length.
    if (!codec || !out || !out_length || !frame || length < static_cast<int>(k_media_head_size))
        return SDK_ERR_PARAM;
    const retained<codec_audio_r> c = audio_codec_handle_hold(codec);
    if (!held(c)) return SDK_ERR_NO_OBJECT;
    return c.get().decode(out, out_length, frame + k_media_head_size,
                          length - static_cast<int>(k_media_head_size), sample_rate);
}

int sdk_audio_codec_encode(sdk_audio_codec_handle codec, void* out, int* out_length,
                           const char* pcm, int length, int sample_rate) {
    if (!codec || !out || !out_length || !pcm || length <= 0) return SDK_ERR_PARAM;
    const retained<codec_audio_r> c = audio_codec_handle_hold(codec);
    if (!held(c)) return SDK_ERR_NO_OBJECT;
    return c.get().encode(out, out_length, pcm, length, sample_rate);
}
