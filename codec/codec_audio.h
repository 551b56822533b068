/*
 * Declares the audio codec object's function table and a typed reference that calls through it.
 * codec_audio_ix forwards each method to the matching entry of the table from Ref::vtbl(), passing
 * the object pointer obtained from x_self.
 */
#pragma once
// Client reference to the audio codec object ("uid.impl.codec.audio").

#include <cstdint>

#include "bas/object_ref.h"

// Values cross the table interface as int32_t; 1 and 3 are named, but the object's decode and
// encode answer them as unsupported.
enum EAudioCodeType : int32_t {
    k_audio_pcm8 = 0,  // one byte per sample: the high byte of the 16-bit sample
    k_audio_unsupported_1 = 1,
    k_audio_speex = 2,  // narrowband at 8000 Hz, wideband at 16000 Hz
    k_audio_unsupported_3 = 3,
    k_audio_aac = 4,  // ADTS framed
    k_audio_alaw = 5,
    k_audio_ulaw = 6,
};

struct codec_audio_vtbl_t {
    vtbl_m hdr;
    int (*init)(void* obj);
    void (*clean)(void* obj);
    int (*decode)(void* obj, void* out, int* out_length, const void* in, int in_length,
                  int sample_rate);
    int (*encode)(void* obj, void* out, int* out_length, const void* in, int in_length,
                  int sample_rate);
    void (*set_code_type)(void* obj, EAudioCodeType type);
};

template <class Ref>
class codec_audio_ix {
public:
    int init() const { return v()->init(self()); }
    void clean() const { v()->clean(self()); }
    int decode(void* out, int* out_length, const void* in, int in_length, int sample_rate) const {
        return v()->decode(self(), out, out_length, in, in_length, sample_rate);
    }
    int encode(void* out, int* out_length, const void* in, int in_length, int sample_rate) const {
        return v()->encode(self(), out, out_length, in, in_length, sample_rate);
    }
    void set_code_type(EAudioCodeType type) const { v()->set_code_type(self(), type); }

private:
    static const codec_audio_vtbl_t* v() { return Ref::vtbl(); }
    // The reference supplies the object pointer, so the table functions receive the object and not
    // the reference.
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class codec_audio_r : public object_ix_ex<codec_audio_r, codec_audio_vtbl_t, registry_wait::yes>,
                      public codec_audio_ix<codec_audio_r> {
public:
    // Must equal the identifier that fill_audio_tables writes into the table header.
    static constexpr const char* k_uid = "uid.impl.codec.audio";
    using object_ix_ex::object_ix_ex;
};
