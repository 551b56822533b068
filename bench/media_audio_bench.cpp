// Audio codec cost per 20 ms frame of 8000 Hz mono: Speex narrowband encode
// (with the preprocessor), AAC encode and decode, G.711 both ways. The time of
// one iteration is one 20 ms frame, except for AAC decode (one packet).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codec/codec_audio.h"

namespace {

constexpr int k_rate = 8000;
constexpr int k_frame_bytes = 320;  // 20 ms

std::vector<uint8_t> voice(int samples) {
    std::vector<uint8_t> out(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / k_rate;
        const int16_t s = static_cast<int16_t>(5000 * std::sin(2 * M_PI * 220 * t) *
                                                   (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) +
                                               1500 * std::sin(2 * M_PI * 1250 * t));
        std::memcpy(&out[2 * i], &s, 2);
    }
    return out;
}

codec_audio_r make(EAudioCodeType type) {
    codec_audio_r c;
    c.x_new_instance();
    c.set_code_type(type);
    c.init();
    return c;
}

// Encodes consecutive 20 ms frames of a 10 s signal.
void encode_frames(benchmark::State& state, EAudioCodeType type) {
    const std::vector<uint8_t> pcm = voice(k_rate * 10);
    codec_audio_r c = make(type);
    std::vector<uint8_t> out(1024);
    size_t at = 0;
    for (auto _ : state) {
        int length = 1024;
        c.encode(out.data(), &length, &pcm[at], k_frame_bytes, k_rate);
        benchmark::DoNotOptimize(length);
        at = (at + k_frame_bytes) % pcm.size();
    }
    c.release();
}

void speex_encode(benchmark::State& state) {
    encode_frames(state, k_audio_speex);
}
void aac_encode(benchmark::State& state) {
    encode_frames(state, k_audio_aac);
}
void alaw_encode(benchmark::State& state) {
    encode_frames(state, k_audio_alaw);
}

void alaw_decode(benchmark::State& state) {
    const std::vector<uint8_t> codes(k_frame_bytes / 2, 0x55);
    codec_audio_r c = make(k_audio_alaw);
    std::vector<uint8_t> out(640);
    for (auto _ : state) {
        int length = 640;
        c.decode(out.data(), &length, codes.data(), static_cast<int>(codes.size()), k_rate);
        benchmark::DoNotOptimize(length);
    }
    c.release();
}

// Decodes our own AAC packets; one packet holds 128 ms of audio.
void aac_decode(benchmark::State& state) {
    const std::vector<uint8_t> pcm = voice(k_rate * 10);
    codec_audio_r enc = make(k_audio_aac);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + k_frame_bytes <= pcm.size(); at += k_frame_bytes) {
        std::vector<uint8_t> out(1024);
        int length = 1024;
        if (enc.encode(out.data(), &length, &pcm[at], k_frame_bytes, k_rate) == 0 && length > 0)
            packets.emplace_back(out.begin(), out.begin() + length);
    }
    enc.release();
    codec_audio_r dec = make(k_audio_aac);
    std::vector<uint8_t> out(4096);
    size_t i = 0;
    for (auto _ : state) {
        int length = 4096;
        dec.decode(out.data(), &length, packets[i].data(), static_cast<int>(packets[i].size()),
                   k_rate);
        benchmark::DoNotOptimize(length);
        i = (i + 1) % packets.size();
    }
    state.SetLabel("per 128 ms packet: divide by 6.4 for 20 ms");
    dec.release();
}

BENCHMARK(speex_encode);
BENCHMARK(aac_encode);
BENCHMARK(aac_decode);
BENCHMARK(alaw_encode);
BENCHMARK(alaw_decode);

}  // namespace
