// Audio codec cost per 20 ms frame of 8000 Hz mono: Speex narrowband encode
// (with the preprocessor), AAC encode and decode, G.711 A-law and µ-law both
// ways. The time of one iteration is one 20 ms frame, except for AAC decode
// (one packet).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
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
void ulaw_encode(benchmark::State& state) {
    encode_frames(state, k_audio_ulaw);
}

// Decodes consecutive 20 ms frames of the 10 s signal as this codec coded it.
void g711_decode(benchmark::State& state, EAudioCodeType type) {
    const std::vector<uint8_t> pcm = voice(k_rate * 10);
    codec_audio_r c = make(type);
    constexpr int k_code_bytes = k_frame_bytes / 2;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> frame(1024);
    for (size_t at = 0; at + k_frame_bytes <= pcm.size(); at += k_frame_bytes) {
        int length = static_cast<int>(frame.size());
        if (c.encode(frame.data(), &length, &pcm[at], k_frame_bytes, k_rate) != 0 ||
            length != k_code_bytes) {
            state.SkipWithError("G.711 encode failed");
            c.release();
            return;
        }
        codes.insert(codes.end(), frame.begin(), frame.begin() + length);
    }
    std::vector<uint8_t> out(640);
    size_t at = 0;
    for (auto _ : state) {
        int length = 640;
        c.decode(out.data(), &length, &codes[at], k_code_bytes, k_rate);
        benchmark::DoNotOptimize(length);
        at = (at + k_code_bytes) % codes.size();
    }
    c.release();
}

void alaw_decode(benchmark::State& state) {
    g711_decode(state, k_audio_alaw);
}
void ulaw_decode(benchmark::State& state) {
    g711_decode(state, k_audio_ulaw);
}

// Standard output sent to /dev/null for the object's lifetime: the codec
// prints its decode failures there, and the figures go there too.
class stdout_silenced {
public:
    stdout_silenced() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~stdout_silenced() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
    }
    stdout_silenced(const stdout_silenced&) = delete;
    stdout_silenced& operator=(const stdout_silenced&) = delete;

private:
    int saved_ = -1;
};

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
    // A fresh decoder gives no samples for its first packet (its delay), and
    // the codec reports that as a failed decode with a line on standard
    // output. That packet goes in before the timing, its line unprinted.
    {
        const stdout_silenced quiet;
        int length = 4096;
        dec.decode(out.data(), &length, packets[0].data(), static_cast<int>(packets[0].size()),
                   k_rate);
    }
    size_t i = 1 % packets.size();
    int64_t failed = 0;
    for (auto _ : state) {
        int length = 4096;
        failed += dec.decode(out.data(), &length, packets[i].data(),
                             static_cast<int>(packets[i].size()), k_rate) != 0;
        benchmark::DoNotOptimize(length);
        i = (i + 1) % packets.size();
    }
    dec.release();
    if (failed != 0) {
        state.SkipWithError("an AAC packet failed to decode");
        return;
    }
    state.SetLabel("per 128 ms packet: divide by 6.4 for 20 ms");
}

BENCHMARK(speex_encode);
BENCHMARK(aac_encode);
BENCHMARK(aac_decode);
BENCHMARK(alaw_encode);
BENCHMARK(ulaw_encode);
BENCHMARK(alaw_decode);
BENCHMARK(ulaw_decode);

}  // namespace
