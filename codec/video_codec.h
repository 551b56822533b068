#pragma once
// H.264 decoder object: one compressed frame per decode call, answered as a
// picture that refers to the decoder's own planes until the next decode,
// clean or reset.

#include "bas/bio_base.h"
#include "bas/ipc/mutex.h"
#include "bitmap/yuv.h"
#include "codec/codec_video.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class codec_video_t : public bio_base_t<codec_video_t> {
public:
    codec_video_t();
    virtual ~codec_video_t();

    int init();
    // The encoder is kept off: nothing in the system encodes video, and the
    // library's H.264 encoders must be configured before they open.
    int init2(int, int);
    void clean();
    void reset() { clean(); }
    int decode(yuv_r* picture, const void* data, int length);
    // Checks its arguments and the picture size; with no encoder open it then
    // answers k_codec_bad_argument.
    int encode(const void** out, int* out_length, const void* picture, int picture_length,
               int width, int height, int bit_rate);
    void set_code_type(EVideoCodeType type) { code_type_ = type; }

private:
    void register_library();

    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;  // reused for every decode
    EVideoCodeType code_type_ = static_cast<EVideoCodeType>(0);
    bool busy_ = false;
    bool library_registered_ = false;
    mutex_r lock_;
};
