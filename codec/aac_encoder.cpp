/*
 * Wraps the codec library's AAC encoder for 16-bit input, one channel as configured here. open
 * sets up a context, a planar float frame and a packet. encode converts one frame of samples,
 * sends it, and takes back at most one packet, which it writes after an ADTS header. open must
 * succeed before encode, and calling open again first releases everything through close.
 * Timestamps count samples from zero after each open.
 */
#include "codec/aac_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include "codec/aac_adts.h"
#include "codec/codec_errors.h"

namespace {

// Voice at 8 or 16 kHz: within the 16-32 kbit/s that the cameras accept.
constexpr int64_t k_bit_rate = 24000;
// Largest raw AAC frame per channel (6144 bits), the bound the encoder keeps.
constexpr int k_max_frame_bytes_per_channel = 768;
// Maps 16-bit samples into the float range the encoder takes: -32768 becomes -1.0 and 16384
// becomes 0.5.
constexpr float k_sample_scale = 1.0f / 32768.0f;

}  // namespace

aac_encoder::~aac_encoder() {
    close();
}

void aac_encoder::close() {
    if (context_) avcodec_free_context(&context_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
}

int aac_encoder::open(int sample_rate) {
    // Reopening first frees the previous context, frame and packet, so a second open does not keep
    // the old ones.
    close();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return k_audio_decode_unsupported;
    // A rate with no ADTS index is refused before anything is allocated.
    rate_index_ = adts_rate_index(sample_rate);
    if (rate_index_ < 0) return k_audio_bad_argument;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) {
        close();
        return k_audio_decode_unsupported;
    }
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->sample_rate = sample_rate;
    av_channel_layout_default(&context_->ch_layout, channels_);
    context_->bit_rate = k_bit_rate;
    context_->thread_count = 1;
    if (avcodec_open2(context_, codec, nullptr) < 0 || context_->frame_size <= 0) {
        close();
        return k_audio_bad_argument;
    }
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = context_->frame_size;
    frame_->sample_rate = sample_rate;
    av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) {
        close();
        return k_audio_bad_argument;
    }
    // Samples the caller must hand encode per call: with one channel and a frame size of 1024,
    // this is 1024.
    input_samples_ = context_->frame_size * channels_;
    // For one channel this is 768 bytes plus the ADTS header, the most a single encode call can
    // write.
    max_output_ = k_max_frame_bytes_per_channel * channels_ + k_adts_header_size;
    next_pts_ = 0;
    return 0;
}

int aac_encoder::encode(const int16_t* samples, uint8_t* out, int limit) {
    if (!context_ || av_frame_make_writable(frame_) < 0) return -1;
    float* plane = reinterpret_cast<float*>(frame_->data[0]);
    // Only plane 0 is filled, which covers the single channel that open configures.
    for (int i = 0; i < frame_->nb_samples; ++i) plane[i] = samples[i] * k_sample_scale;
    frame_->pts = next_pts_;
    next_pts_ += frame_->nb_samples;
    if (avcodec_send_frame(context_, frame_) < 0) return -1;
    const int rc = avcodec_receive_packet(context_, packet_);
    // EAGAIN means the frame was accepted but no packet is ready yet, so 0 bytes is a success
    // here.
    if (rc == AVERROR(EAGAIN)) return 0;
    if (rc < 0) return -1;
    const int total = packet_->size + k_adts_header_size;
    int written = -1;
    // A packet that would not fit within limit is neither written nor truncated; it is released
    // and -1 is returned.
    if (total <= limit) {
        adts_write_header(out, rate_index_, channels_, total);
        for (int i = 0; i < packet_->size; ++i) out[k_adts_header_size + i] = packet_->data[i];
        written = total;
    }
    av_packet_unref(packet_);
    return written;
}
