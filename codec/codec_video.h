/*
 * Declares the H.264 video codec object's function table and its typed client reference. Each
 * codec_video_ix method passes its arguments, together with the object pointer from x_self, to the
 * matching entry of the table returned by Ref::vtbl().
 */
#pragma once
// Client reference to the H.264 video codec object ("uid.impl.codec.video").

#include <cstdint>

#include "bas/object_ref.h"
#include "bitmap/yuv.h"

// Video coding named by the caller; the object decodes H.264 whatever it
// holds (the call interface opens decoders with 1 or 2).
enum EVideoCodeType : int32_t {
    k_video_code_h264 = 1,
    k_video_code_h264_alt = 2,
};

struct codec_video_vtbl_t {
    vtbl_m hdr;
    int (*init)(void* obj);
    int (*init2)(void* obj, int a, int b);
    void (*clean)(void* obj);
    void (*reset)(void* obj);
    // Fills the caller's yuv_r from length bytes of data.
    int (*decode)(void* obj, yuv_r* picture, const void* data, int length);
    // out and out_length are outputs: they receive a pointer to the encoded bytes and the count of
    // those bytes.
    int (*encode)(void* obj, const void** out, int* out_length, const void* picture,
                  int picture_length, int width, int height, int bit_rate);
    void (*set_code_type)(void* obj, EVideoCodeType type);
};

template <class Ref>
class codec_video_ix {
public:
    int init() const { return v()->init(self()); }
    int init2(int a, int b) const { return v()->init2(self(), a, b); }
    void clean() const { v()->clean(self()); }
    void reset() const { v()->reset(self()); }
    int decode(yuv_r* picture, const void* data, int length) const {
        return v()->decode(self(), picture, data, length);
    }
    int encode(const void** out, int* out_length, const void* picture, int picture_length,
               int width, int height, int bit_rate) const {
        return v()->encode(self(), out, out_length, picture, picture_length, width, height,
                           bit_rate);
    }
    void set_code_type(EVideoCodeType type) const { v()->set_code_type(self(), type); }

private:
    static const codec_video_vtbl_t* v() { return Ref::vtbl(); }
    // The reference supplies the object pointer, so the table functions receive the object and not
    // the reference.
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class codec_video_r : public object_ix_ex<codec_video_r, codec_video_vtbl_t, registry_wait::yes>,
                      public codec_video_ix<codec_video_r> {
public:
    // Must equal the identifier that fill_video_tables writes into the table header.
    static constexpr const char* k_uid = "uid.impl.codec.video";
    using object_ix_ex::object_ix_ex;
};
