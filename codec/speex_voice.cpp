/*
 * Wraps the Speex narrowband and wideband encoders, the two decoders, their bit buffers and two
 * preprocessors behind one object. init creates the states in a fixed order: the narrowband
 * encoder, its bits and preprocessor, then the same for wideband, then the shared decoder bits and
 * both decoders. destroy frees only what exists and clears every handle, so init can run again and
 * the destructor can follow. Callers check has_encoder or has_decoder for a rate before encode or
 * decode, because those two pick their states from the rate alone.
 */
#include "codec/speex_voice.h"

#include "codec/codec_errors.h"

namespace {

// These are 20 ms frames: 8000 Hz × 0.02 s = 160 samples, and 16000 Hz × 0.02 s = 320 samples.
constexpr int k_nb_frame = 160;
constexpr int k_wb_frame = 320;
// The narrowband preprocessor is tuned as for 16000 Hz although it sees 8000
// Hz frames; kept as the cameras' talk path has always been tuned.
constexpr int k_nb_preprocess_rate = 16000;
constexpr int k_noise_suppress_db = -25;
// This is a float because the AGC level control reads a float, while the other preprocessor
// controls read ints.
constexpr float k_agc_level = 24000.0f;
// These are speech probabilities in percent: voice detection switches to speech above 80 and stays
// in speech while above 65.
constexpr int k_speech_prob_start = 80;
constexpr int k_speech_prob_continue = 65;
// Only the first frame of a packet is decoded, and a frame of any Speex mode
// is far shorter than this (the bit buffer's initial size), so longer input
// is cut instead of growing the buffer for good.
constexpr int k_max_speex_packet = 2000;

// The ctl calls take a pointer to the value, so each helper passes the address of its by-value
// parameter.
void set_int(void* encoder, int request, int value) {
    speex_encoder_ctl(encoder, request, &value);
}
void set_float(void* encoder, int request, float value) {
    speex_encoder_ctl(encoder, request, &value);
}
void set_dec_int(void* decoder, int request, int value) {
    speex_decoder_ctl(decoder, request, &value);
}
void set_pp_int(SpeexPreprocessState* pp, int request, int value) {
    speex_preprocess_ctl(pp, request, &value);
}

// Returns nullptr when the state cannot be made. init does not check this result, so it can still
// return 0, but has_encoder then reports that rate unusable. Narrowband passes 0 for agc and vad,
// and wideband passes 1 for both.
SpeexPreprocessState* make_preprocessor(int frame, int rate, int agc, int vad) {
    SpeexPreprocessState* pp = speex_preprocess_state_init(frame, rate);
    if (!pp) return nullptr;
    set_pp_int(pp, SPEEX_PREPROCESS_SET_DENOISE, 1);
    set_pp_int(pp, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, k_noise_suppress_db);
    set_pp_int(pp, SPEEX_PREPROCESS_SET_AGC, agc);
    float level = k_agc_level;
    speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    set_pp_int(pp, SPEEX_PREPROCESS_SET_VAD, vad);
    set_pp_int(pp, SPEEX_PREPROCESS_SET_PROB_START, k_speech_prob_start);
    set_pp_int(pp, SPEEX_PREPROCESS_SET_PROB_CONTINUE, k_speech_prob_continue);
    return pp;
}

// Returns nullptr before setting any control when init fails.
void* make_decoder(int mode_id) {
    void* d = speex_decoder_init(speex_lib_get_mode(mode_id));
    if (!d) return nullptr;
    set_dec_int(d, SPEEX_SET_HIGHPASS, 1);
    set_dec_int(d, SPEEX_SET_ENH, 1);
    return d;
}

}  // namespace

speex_voice::~speex_voice() {
    destroy();
}

// The SpeexBits structs have no null state, so ready flags track them. Clearing everything
// afterwards lets init's call and the destructor's call both run without freeing anything twice.
void speex_voice::destroy() {
    if (nb_encoder_) speex_encoder_destroy(nb_encoder_);
    if (wb_encoder_) speex_encoder_destroy(wb_encoder_);
    if (nb_decoder_) speex_decoder_destroy(nb_decoder_);
    if (wb_decoder_) speex_decoder_destroy(wb_decoder_);
    if (nb_encoder_bits_ready_) speex_bits_destroy(&nb_encoder_bits_);
    if (wb_encoder_bits_ready_) speex_bits_destroy(&wb_encoder_bits_);
    if (decoder_bits_ready_) speex_bits_destroy(&decoder_bits_);
    if (nb_preprocess_) speex_preprocess_state_destroy(nb_preprocess_);
    if (wb_preprocess_) speex_preprocess_state_destroy(wb_preprocess_);
    nb_encoder_ = wb_encoder_ = nb_decoder_ = wb_decoder_ = nullptr;
    nb_encoder_bits_ready_ = wb_encoder_bits_ready_ = decoder_bits_ready_ = false;
    nb_preprocess_ = wb_preprocess_ = nullptr;
}

// Each failure returns at once and leaves the later states null. For example, if the wideband
// encoder fails, narrowband encoding is ready but neither decoder exists.
int speex_voice::init() {
    destroy();  // a second init would otherwise lose the first states

    nb_encoder_ = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    if (!nb_encoder_) return k_audio_no_state;
    // Narrowband uses variable bit rate at quality 8, complexity 3, voice detection, discontinuous
    // transmission and a high-pass filter.
    set_int(nb_encoder_, SPEEX_SET_VBR, 1);
    set_float(nb_encoder_, SPEEX_SET_VBR_QUALITY, 8.0f);
    set_int(nb_encoder_, SPEEX_SET_COMPLEXITY, 3);
    set_int(nb_encoder_, SPEEX_SET_QUALITY, 3);
    set_int(nb_encoder_, SPEEX_SET_VAD, 1);
    set_int(nb_encoder_, SPEEX_SET_DTX, 1);
    set_int(nb_encoder_, SPEEX_SET_HIGHPASS, 1);
    speex_bits_init(&nb_encoder_bits_);
    nb_encoder_bits_ready_ = true;
    nb_preprocess_ = make_preprocessor(k_nb_frame, k_nb_preprocess_rate, 0, 0);

    wb_encoder_ = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    if (!wb_encoder_) return k_audio_no_state;
    // Wideband uses constant bit rate at quality 0, and its preprocessor turns AGC and voice
    // detection on.
    set_int(wb_encoder_, SPEEX_SET_VBR, 0);
    set_float(wb_encoder_, SPEEX_SET_VBR_QUALITY, 8.0f);
    set_int(wb_encoder_, SPEEX_SET_QUALITY, 0);
    speex_bits_init(&wb_encoder_bits_);
    wb_encoder_bits_ready_ = true;
    wb_preprocess_ = make_preprocessor(k_wb_frame, k_speex_wb_rate, 1, 1);

    // One bit buffer serves both decoders, because decode reads and decodes one packet per call.
    speex_bits_init(&decoder_bits_);
    decoder_bits_ready_ = true;
    nb_decoder_ = make_decoder(SPEEX_MODEID_NB);
    if (!nb_decoder_) return k_audio_no_state;
    wb_decoder_ = make_decoder(SPEEX_MODEID_WB);
    if (!wb_decoder_) return k_audio_no_state;
    return 0;
}

// Any other rate gives 0; for example, 11025 Hz gives 0.
int speex_voice::frame_samples(int sample_rate) {
    return sample_rate == k_speex_nb_rate   ? k_nb_frame
           : sample_rate == k_speex_wb_rate ? k_wb_frame
                                            : 0;
}

// A decoder also needs the shared bit buffer.
bool speex_voice::has_decoder(int sample_rate) const {
    if (!decoder_bits_ready_) return false;
    return sample_rate == k_speex_nb_rate   ? nb_decoder_ != nullptr
           : sample_rate == k_speex_wb_rate ? wb_decoder_ != nullptr
                                            : false;
}

bool speex_voice::has_encoder(int sample_rate) const {
    return sample_rate == k_speex_nb_rate ? nb_encoder_ && nb_encoder_bits_ready_ && nb_preprocess_
           : sample_rate == k_speex_wb_rate
               ? wb_encoder_ && wb_encoder_bits_ready_ && wb_preprocess_
               : false;
}

// Any rate other than 8000 selects the wideband decoder, so callers must check has_decoder first.
// For example, a 3000-byte input is read as its first 2000 bytes.
void speex_voice::decode(int sample_rate, const void* in, int in_length, int16_t* out) {
    void* decoder = sample_rate == k_speex_nb_rate ? nb_decoder_ : wb_decoder_;
    const int length = in_length < k_max_speex_packet ? in_length : k_max_speex_packet;
    speex_bits_read_from(&decoder_bits_, static_cast<const char*>(in), length);
    // A damaged packet still leaves a frame (silence or concealment) in out.
    speex_decode_int(decoder, &decoder_bits_, out);
}

// As in decode, any rate other than 8000 uses the wideband states. The bits are reset before
// encoding so that only this frame is written, and at most limit bytes are copied out.
int speex_voice::encode(int sample_rate, int16_t* frame, void* out, int limit) {
    const bool nb = sample_rate == k_speex_nb_rate;
    SpeexBits* bits = nb ? &nb_encoder_bits_ : &wb_encoder_bits_;
    // The preprocessor runs in place, so the caller's frame comes back altered.
    speex_preprocess_run(nb ? nb_preprocess_ : wb_preprocess_, frame);
    speex_bits_reset(bits);
    speex_encode_int(nb ? nb_encoder_ : wb_encoder_, frame, bits);
    return speex_bits_write(bits, static_cast<char*>(out), limit);
}
