#pragma once
// The Speex narrowband (8000 Hz) and wideband (16000 Hz) coders of one audio
// codec object, with their preprocessors.

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <cstdint>

// The two sampling rates the voice codes, narrowband and wideband.
inline constexpr int k_speex_nb_rate = 8000;
inline constexpr int k_speex_wb_rate = 16000;

class speex_voice {
public:
    speex_voice() = default;
    ~speex_voice();
    speex_voice(const speex_voice&) = delete;
    speex_voice& operator=(const speex_voice&) = delete;

    // Creates every state (again, when called again). 0, or k_audio_no_state
    // when one cannot be created; the states made so far stay.
    int init();

    // Samples of one 20 ms frame: 160 at 8000 Hz, 320 at 16000 Hz, else 0.
    static int frame_samples(int sample_rate);

    bool has_decoder(int sample_rate) const;
    bool has_encoder(int sample_rate) const;

    // Decodes the first frame of the packet into out (frame_samples samples).
    void decode(int sample_rate, const void* in, int in_length, int16_t* out);

    // Preprocesses frame in place, encodes it and writes at most limit bytes
    // into out. Returns the bytes written.
    int encode(int sample_rate, int16_t* frame, void* out, int limit);

private:
    void destroy();

    void* nb_encoder_ = nullptr;
    void* wb_encoder_ = nullptr;
    void* nb_decoder_ = nullptr;
    void* wb_decoder_ = nullptr;
    SpeexBits nb_encoder_bits_{};
    SpeexBits wb_encoder_bits_{};
    SpeexBits decoder_bits_{};
    bool nb_encoder_bits_ready_ = false;
    bool wb_encoder_bits_ready_ = false;
    bool decoder_bits_ready_ = false;
    SpeexPreprocessState* nb_preprocess_ = nullptr;
    SpeexPreprocessState* wb_preprocess_ = nullptr;
};
