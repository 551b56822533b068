#pragma once
// Pictures and codecs without any device: the video decoder and the
// pictures it makes, their conversion into RGB bitmaps, and the audio codec
// of received and captured sound. Every call runs on the caller's thread.

#include <cstddef>
#include <cstdint>

#include "bitmap/picture_types.h"
#include "codec/codec_audio.h"
#include "sdk/sdk_types.h"

#pragma pack(push, 4)
// The planes of a decoded picture. They belong to the decoder and stay valid
// until its next decode or the picture's release, whichever comes first.
struct YUV_PICTURE {
    uint32_t width;
    uint32_t height;
    uint32_t y_stride;
    uint32_t u_stride;
    uint32_t v_stride;
    char* y;
    char* u;  // 4:2:0
    char* v;
};
#pragma pack(pop)

static_assert(sizeof(YUV_PICTURE) == 44 && offsetof(YUV_PICTURE, y) == 20);

// A new H.264 decoder; codec must be 1 or 2.
int sdk_video_decoder_open(int codec, sdk_decoder_handle* out);
// Decodes one compressed frame into a new picture, which the caller releases
// with sdk_yuv_release. SDK_ERR_DECODE covers a frame that does not complete
// a picture yet as well as a broken one.
int sdk_video_decoder_decode(sdk_decoder_handle decoder, const void* data, int length,
                             sdk_yuv_handle* out);
int sdk_video_decoder_close(sdk_decoder_handle decoder);

// The planes point into the decoder's frame buffers: valid until the next
// decode on the same decoder or the picture's release.
int sdk_yuv_get_planes(sdk_yuv_handle picture, YUV_PICTURE* out);
// SDK_ERR_NO_OBJECT for a picture released already (so for every picture
// call after the release).
int sdk_yuv_release(sdk_yuv_handle picture);
// A new bitmap of the picture: format 1 to 3 give 32 bits per pixel, 4 gives
// RGB565; rows run top-down (the header's height is negative). The caller
// releases it with sdk_bitmap_release.
int sdk_yuv_to_bitmap(sdk_yuv_handle picture, EBitmapFormat format, sdk_bitmap_handle* out);
// The bitmap's pixels and their size; they belong to the bitmap and go with
// its release.
int sdk_bitmap_get_data(sdk_bitmap_handle bitmap, unsigned* size, void** out);
// The bitmap's QV_BITMAPINFOHEADER_EX; it belongs to the bitmap.
int sdk_bitmap_get_info_header(sdk_bitmap_handle bitmap, void** out);

// A new audio codec of type 0 to 6, released with sdk_audio_codec_close.
int sdk_audio_codec_open(int type, sdk_audio_codec_handle* out);
// Decodes one received audio frame (its 16-byte media head is skipped; a
// frame of no more than the head is refused). out_length holds the output's
// capacity on entry and the bytes produced on return. Answers the codec's
// own code, unmasked.
int sdk_audio_codec_decode(sdk_audio_codec_handle codec, void* out, int* out_length,
                           const char* frame, int length, int sample_rate);
// Encodes captured PCM; the codec's own code, unmasked.
int sdk_audio_codec_encode(sdk_audio_codec_handle codec, void* out, int* out_length,
                           const char* pcm, int length, int sample_rate);
