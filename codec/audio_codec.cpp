/*
 * Converts between 16-bit mono PCM and the coding chosen by set_code_type. decode turns one
 * received packet into PCM at the given rate. encode first reduces any rate other than 8000 or
 * 16000 Hz to one 8000 Hz frame, then compresses it. Speex goes through speex_, G.711 and 8-bit
 * PCM are converted inline, and AAC goes through the decoder and an encoder fed whole frames out
 * of aac_pending_. That buffer carries leftover input from one encode call into the next, so calls
 * on one object must come in stream order.
 */
#include "codec/audio_codec.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bas/mem.h"
#include "codec/codec_errors.h"
#include "codec/g711.h"

namespace {

// Encode output buffers must hold a narrowband frame's 20 ms of 16-bit PCM.
constexpr int k_min_encode_buffer = 320;
// Byte limits handed to the Speex encoder for narrowband and wideband output.
constexpr int k_nb_speex_limit = 320;
constexpr int k_wb_speex_limit = 640;
// Largest frame held on the stack, in samples: 20 ms at 16000 Hz.
constexpr int k_max_frame_samples = 320;
constexpr int k_resampled_samples = 160;  // 20 ms at 8000 Hz
constexpr int k_resampler_quality = 3;
// Highest capture rate accepted for resampling: the resampler's filter grows
// with the ratio of the rates, so absurd rates would allocate without bound.
constexpr int k_max_capture_rate = 192000;
constexpr int k_resample_chunk = 256;

// Bytes in 20 ms of 16-bit PCM: 8000 Hz gives 8000*20/1000*2 = 320, and 16000 Hz gives 640.
int need_bytes(int sample_rate) {
    return sample_rate * 20 / 1000 * 2;
}

// memcpy reads the sample without assuming the byte buffer is aligned for int16_t.
int16_t sample_at(const uint8_t* p, int i) {
    int16_t s;
    std::memcpy(&s, p + 2 * i, 2);
    return s;
}

void put_sample(uint8_t* p, int i, int16_t s) {
    std::memcpy(p + 2 * i, &s, 2);
}

// Answers k_audio_buffer_small with the size needed when bytes do not fit.
bool fits(int64_t bytes, int* out_length) {
    // For example, a 400-byte need against 320 available sets *out_length to 400 and fails; needs
    // past INT32_MAX are clamped to it.
    if (bytes <= *out_length) return true;
    *out_length = static_cast<int>(std::min<int64_t>(bytes, INT32_MAX));
    return false;
}

// Destroys the resampler on every return path of resample_to_narrowband, including the error
// returns inside the loop.
struct resampler_guard {
    SpeexResamplerState* state;
    ~resampler_guard() {
        if (state) speex_resampler_destroy(state);
    }
};

// Resamples up to one 20 ms frame at 8000 Hz out of the input.
int resample_to_narrowband(const uint8_t* in, int in_length, int sample_rate, int16_t* out,
                           int* produced) {
    if (sample_rate <= 0 || sample_rate > k_max_capture_rate) return k_audio_resample_failed;
    int err = 0;
    // A new resampler is made for each call, so no filter state carries from one encode call to
    // the next.
    resampler_guard r{speex_resampler_init(1, static_cast<spx_uint32_t>(sample_rate),
                                           k_speex_nb_rate, k_resampler_quality, &err)};
    if (!r.state) return k_audio_resample_failed;
    // An odd trailing byte is ignored.
    const int total = in_length / 2;
    int consumed = 0;
    int written = 0;
    int16_t chunk[k_resample_chunk];
    // The loop stops once 160 output samples exist, so input beyond one 20 ms frame is dropped; at
    // 48000 Hz, roughly 960 input samples fill it.
    while (consumed < total && written < k_resampled_samples) {
        // Copies at most 256 samples into an aligned stack chunk before each call.
        const int n = std::min(k_resample_chunk, total - consumed);
        std::memcpy(chunk, in + 2 * consumed, static_cast<size_t>(n) * 2);
        spx_uint32_t in_len = static_cast<spx_uint32_t>(n);
        spx_uint32_t out_len = static_cast<spx_uint32_t>(k_resampled_samples - written);
        if (speex_resampler_process_int(r.state, 0, chunk, &in_len, out + written, &out_len) !=
            RESAMPLER_ERR_SUCCESS)
            return k_audio_resample_failed;
        // Leaves the loop when the resampler neither consumes nor produces anything, which would
        // otherwise repeat forever.
        if (in_len == 0 && out_len == 0) break;
        consumed += static_cast<int>(in_len);
        written += static_cast<int>(out_len);
    }
    *produced = written;
    return 0;
}

}  // namespace

codec_audio_t::~codec_audio_t() {
    if (aac_pending_) mem_free(aac_pending_);
}

int codec_audio_t::decode(void* out, int* out_length, const void* in, int in_length,
                          int sample_rate) {
    if (!out || !out_length || !in || in_length <= 0) return k_audio_bad_argument;
    // Every coding is refused here when speex_ has no decoder for the rate, not only Speex.
    if (!speex_.has_decoder(sample_rate)) return k_audio_no_state;
    const int need = need_bytes(sample_rate);
    // The output must hold a whole 20 ms frame even when the coding produces less, because short
    // results are padded to that size.
    if (!fits(need, out_length)) return k_audio_buffer_small;
    uint8_t* dst = static_cast<uint8_t*>(out);
    const uint8_t* src = static_cast<const uint8_t*>(in);
    // Size after widening each input byte to a 16-bit sample; int64_t keeps 2*in_length from
    // overflowing.
    const int64_t expanded = 2 * static_cast<int64_t>(in_length);
    switch (code_type_) {
        case k_audio_pcm8:
            // Input exactly one frame of bytes long is copied unchanged rather than widened.
            if (in_length == need) {
                std::memset(dst, 0, static_cast<size_t>(*out_length));
                std::memcpy(dst, src, static_cast<size_t>(need));
                *out_length = need;
                return 0;
            }
            if (!fits(expanded, out_length)) return k_audio_buffer_small;
            std::memset(dst, 0, static_cast<size_t>(*out_length));
            // Each byte goes into the odd byte of its 16-bit slot, leaving the even byte zero; on
            // little-endian layouts 0x40 becomes the sample 0x4000.
            for (int i = 0; i < in_length; ++i) dst[2 * i + 1] = src[i];
            // Short input is padded with silence to a whole frame.
            *out_length = static_cast<int>(std::max<int64_t>(need, expanded));
            return 0;
        case k_audio_speex: {
            // Zeroed so that samples the decoder does not write come out as silence.
            int16_t frame[k_max_frame_samples] = {};
            speex_.decode(sample_rate, in, in_length, frame);
            std::memset(dst, 0, static_cast<size_t>(*out_length));
            // Only need bytes are copied: 160 samples at 8000 Hz, or 320 at 16000 Hz.
            std::memcpy(dst, frame, static_cast<size_t>(need));
            *out_length = need;
            return 0;
        }
        case k_audio_alaw:
        case k_audio_ulaw: {
            if (!fits(expanded, out_length)) return k_audio_buffer_small;
            std::memset(dst, 0, static_cast<size_t>(*out_length));
            const bool alaw = code_type_ == k_audio_alaw;
            // Each code byte expands to one sample, so 160 input bytes give 320 bytes of PCM.
            for (int i = 0; i < in_length; ++i)
                put_sample(dst, i,
                           alaw ? g711_alaw_to_linear(src[i]) : g711_ulaw_to_linear(src[i]));
            *out_length = static_cast<int>(expanded);
            return 0;
        }
        case k_audio_aac:
            return decode_aac(out, out_length, in, in_length);
        default:
            return k_audio_decode_unsupported;
    }
}

int codec_audio_t::decode_aac(void* out, int* out_length, const void* in, int in_length) {
    unsigned long samples = 0;
    // The frame length comes from the AAC stream, not from sample_rate, so the output size can
    // differ from need.
    const int16_t* pcm = aac_decoder_.decode(in, in_length, &samples);
    if (!pcm) {
        std::printf("decode aac failed.\n");
        return k_audio_buffer_small;
    }
    // The whole frame, two bytes per mono sample.
    const int64_t bytes = static_cast<int64_t>(samples) * 2;
    if (!fits(bytes, out_length)) return k_audio_buffer_small;
    std::memset(out, 0, static_cast<size_t>(*out_length));
    std::memcpy(out, pcm, static_cast<size_t>(bytes));
    *out_length = static_cast<int>(bytes);
    return 0;
}

int codec_audio_t::encode(void* out, int* out_length, const void* in, int in_length,
                          int sample_rate) {
    if (!out || !out_length || !in || in_length <= 0) return k_audio_bad_argument;
    // Checked before resampling, so every coding starts with room for a narrowband frame of 320
    // bytes.
    if (!fits(k_min_encode_buffer, out_length)) return k_audio_buffer_small;
    const uint8_t* work = static_cast<const uint8_t*>(in);
    int work_length = in_length;
    int16_t resampled[k_resampled_samples] = {};
    // Any other rate is reduced to one 8000 Hz frame; from here on, the method sees only
    // narrowband input.
    if (sample_rate != k_speex_nb_rate && sample_rate != k_speex_wb_rate) {
        int produced = 0;
        if (int rc = resample_to_narrowband(work, in_length, sample_rate, resampled, &produced))
            return rc;
        work = reinterpret_cast<const uint8_t*>(resampled);
        work_length = 2 * produced;
        sample_rate = k_speex_nb_rate;
    }
    uint8_t* dst = static_cast<uint8_t*>(out);
    const int samples = work_length / 2;
    switch (code_type_) {
        case k_audio_pcm8:
            // At either rate each sample keeps its high byte.
            if (!fits(samples, out_length)) return k_audio_buffer_small;
            for (int i = 0; i < samples; ++i)
                dst[i] = static_cast<uint8_t>(sample_at(work, i) >> 8);
            *out_length = samples;
            return 0;
        case k_audio_speex: {
            if (!speex_.has_encoder(sample_rate)) return k_audio_no_state;
            // The encoder reads a whole frame and the preprocessor rewrites
            // it, so both work on a zero-padded copy of the caller's input.
            const int frame_samples = speex_voice::frame_samples(sample_rate);
            int16_t frame[k_max_frame_samples] = {};
            // Input longer than a frame is cut off, and shorter input leaves trailing zeros.
            std::memcpy(frame, work, static_cast<size_t>(std::min(samples, frame_samples)) * 2);
            // Narrowband uses a fixed limit of 320 without reading *out_length, which fits() above
            // has already shown is at least 320.
            const int limit = sample_rate == k_speex_nb_rate
                                  ? k_nb_speex_limit
                                  : std::min(k_wb_speex_limit, *out_length);
            *out_length = speex_.encode(sample_rate, frame, out, limit);
            return 0;
        }
        case k_audio_alaw:
        case k_audio_ulaw: {
            if (!fits(samples, out_length)) return k_audio_buffer_small;
            const bool alaw = code_type_ == k_audio_alaw;
            for (int i = 0; i < samples; ++i) {
                const int16_t s = sample_at(work, i);
                dst[i] = alaw ? g711_linear_to_alaw(s) : g711_linear_to_ulaw(s);
            }
            *out_length = samples;
            return 0;
        }
        case k_audio_aac:
            // work may point at the resampled copy, so AAC then receives 8000 Hz input.
            return encode_aac(out, out_length, work, work_length, sample_rate);
        default:
            return k_audio_encode_unsupported;
    }
}

int codec_audio_t::encode_aac(void* out, int* out_length, const uint8_t* in, int in_length,
                              int sample_rate) {
    if (!aac_encoder_.is_open()) {
        // The encoder opens on first use with that call's rate; later calls with other rates do
        // not reopen it.
        if (int rc = aac_encoder_.open(sample_rate)) return rc;
        aac_frame_bytes_ = aac_encoder_.input_samples() * 2;
    }
    // The pending buffer is allocated once, sized to one encoder frame in bytes.
    if (!aac_pending_ && aac_frame_bytes_ > 0) {
        aac_pending_ = static_cast<uint8_t*>(mem_zalloc(static_cast<uint32_t>(aac_frame_bytes_)));
        aac_pending_fill_ = 0;
    }
    // Input that does not complete a frame is only stored: with a 2048-byte frame and 1500 bytes
    // pending, 400 more bytes are kept and 0 bytes are reported.
    if (aac_pending_fill_ + static_cast<int64_t>(in_length) < aac_frame_bytes_) {
        std::memcpy(aac_pending_ + aac_pending_fill_, in, static_cast<size_t>(in_length));
        aac_pending_fill_ += in_length;
        *out_length = 0;
        return 0;
    }
    // What is left after completing the frame must fit the pending buffer,
    // and the packet the caller's buffer; otherwise nothing is consumed.
    const int take = aac_frame_bytes_ - aac_pending_fill_;
    const int64_t rest = static_cast<int64_t>(in_length) - take;
    // A leftover longer than one frame could not be stored, so such input is refused whole.
    if (rest > aac_frame_bytes_) return k_audio_bad_argument;
    // Checked before any copy, so a too-small buffer leaves the pending input as it was.
    if (!fits(aac_encoder_.max_output(), out_length)) return k_audio_buffer_small;
    std::memcpy(aac_pending_ + aac_pending_fill_, in, static_cast<size_t>(take));
    std::memset(out, 0, static_cast<size_t>(*out_length));
    const int written = aac_encoder_.encode(reinterpret_cast<const int16_t*>(aac_pending_),
                                            static_cast<uint8_t*>(out), aac_encoder_.max_output());
    // The leftover starts the next frame, and it is kept even when encode reports failure.
    std::memcpy(aac_pending_, in + take, static_cast<size_t>(rest));
    aac_pending_fill_ = static_cast<int>(rest);
    if (written < 0) {
        *out_length = 0;
        return k_audio_bad_argument;
    }
    *out_length = written;
    return 0;
}
