#pragma once
// Audio codec object: 16-bit mono PCM to and from 8-bit PCM, Speex, AAC and
// G.711. One object serves one direction of one stream on one thread.

#include <cstdint>

#include "bas/bio_base.h"
#include "codec/aac_decoder.h"
#include "codec/aac_encoder.h"
#include "codec/codec_audio.h"
#include "codec/speex_voice.h"

class codec_audio_t : public bio_base_t<codec_audio_t> {
public:
    codec_audio_t() = default;
    virtual ~codec_audio_t();

    int init() { return speex_.init(); }
    void clean() {}
    // *out_length: bytes available on entry, bytes produced on return; on
    // k_audio_buffer_small, the bytes needed.
    int decode(void* out, int* out_length, const void* in, int in_length, int sample_rate);
    int encode(void* out, int* out_length, const void* in, int in_length, int sample_rate);
    void set_code_type(EAudioCodeType type) { code_type_ = type; }

private:
    int decode_aac(void* out, int* out_length, const void* in, int in_length);
    int encode_aac(void* out, int* out_length, const uint8_t* in, int in_length, int sample_rate);

    EAudioCodeType code_type_ = k_audio_pcm8;
    speex_voice speex_;
    aac_decoder aac_decoder_;
    aac_encoder aac_encoder_;
    int aac_frame_bytes_ = 0;
    uint8_t* aac_pending_ = nullptr;  // input kept until a whole AAC frame is there
    int aac_pending_fill_ = 0;
};
