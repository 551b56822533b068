#pragma once
// AAC encoder of the audio codec object: the codec library's native AAC
// encoder, each packet written with an ADTS header.

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class aac_encoder {
public:
    aac_encoder() = default;
    ~aac_encoder();
    aac_encoder(const aac_encoder&) = delete;
    aac_encoder& operator=(const aac_encoder&) = delete;

    bool is_open() const { return context_ != nullptr; }
    // 0; k_audio_decode_unsupported when there is no AAC encoder;
    // k_audio_bad_argument when it refuses the rate or settings.
    int open(int sample_rate);
    // 16-bit input samples per packet (all channels).
    int input_samples() const { return input_samples_; }
    // Largest packet, header included.
    int max_output() const { return max_output_; }

    // Encodes input_samples() samples. Returns the bytes written into out (0
    // while the encoder fills its start-up delay), or -1 on failure.
    int encode(const int16_t* samples, uint8_t* out, int limit);

private:
    void close();

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t next_pts_ = 0;
    int rate_index_ = -1;
    int channels_ = 1;
    int input_samples_ = 0;
    int max_output_ = 0;
};
