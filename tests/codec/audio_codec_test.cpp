/*
 * Tests for codec_audio_r across its code types: 8-bit PCM, G.711 A-law and µ-law, Speex and AAC.
 * make creates each codec, sets its type, optionally calls init and stores it, so TearDown
 * releases every stored codec. encode and decode take an output buffer and an in/out length. On
 * entry the length is the room given; on return it is the bytes written, or the bytes needed when
 * the call answers k_audio_buffer_small. Test input is a 16-bit mono tone. Lossy round trips are
 * judged by the share of power at the tone's frequency and by RMS level, not by exact samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codec/codec_audio.h"
#include "codec/codec_errors.h"

namespace {

using pcm_bytes = std::vector<uint8_t>;

// 16-bit mono tone as little-endian bytes; `first` numbers the first sample
// so consecutive buffers join without a jump.
pcm_bytes tone(int rate, double hz, int samples, int first = 0, double amplitude = 8000) {
    // Two bytes per sample. Amplitude 8000 stays well inside int16_t after lround.
    pcm_bytes out(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const int16_t s = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * hz * (first + i) / rate)));
        std::memcpy(&out[2 * i], &s, 2);
    }
    return out;
}

// An odd trailing byte is dropped by length / 2.
std::vector<int16_t> samples_of(const uint8_t* bytes, int length) {
    std::vector<int16_t> s(static_cast<size_t>(length) / 2);
    std::memcpy(s.data(), bytes, s.size() * 2);
    return s;
}

// Share of the signal's power at hz (Goertzel over the whole signal).
double power_share(const std::vector<int16_t>& s, int rate, double hz) {
    // Goertzel recursion: s1 and s2 carry the filter state tuned to hz, and total sums the
    // signal's energy.
    if (s.empty()) return 0;
    const double w = 2 * M_PI * hz / rate;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (int16_t v : s) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += static_cast<double>(v) * v;
    }
    // Squared magnitude of the hz component once the whole signal has been run through.
    const double at = s1 * s1 + s2 * s2 - k * s1 * s2;
    // Normalised so that a pure sine of amplitude A over N samples scores about 1. Here at is
    // about (A N / 2)^2 and total about A^2 N / 2, so 2 * at / (total * N) is about 1.
    return total > 0 ? 2 * at / (total * s.size()) : 0;
}

// A sine of amplitude 8000 has an RMS of 8000 / sqrt(2), about 5657. The thresholds below are
// fractions of that.
double rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

class AudioCodecTest : public ::testing::Test {
protected:
    // Every codec made here is pushed to codecs_ whether or not init ran. init must answer 0 when
    // asked for.
    codec_audio_r make(EAudioCodeType type, bool init = true) {
        codec_audio_r c;
        c.x_new_instance();
        c.set_code_type(type);
        if (init) {
            EXPECT_EQ(c.init(), 0);
        }
        codecs_.push_back(c);
        return c;
    }
    void TearDown() override {
        for (codec_audio_r& c : codecs_) c.release();
    }
    std::vector<codec_audio_r> codecs_;
};

// 8-bit PCM at 8000 Hz decodes 160 bytes into 320, one 20 ms frame of 160 16-bit samples. At 16000
// Hz the frame is 640 bytes.
TEST_F(AudioCodecTest, DecodeAsksForOneFrameOfRoom) {
    codec_audio_r c = make(k_audio_pcm8);
    uint8_t in[160] = {};
    std::vector<uint8_t> out(1024);
    struct room {
        int rate;
        int given;
        int need;
    };
    // Even a room of 0 gets back the size needed.
    for (const room r : {room{8000, 319, 320}, room{16000, 639, 640}, room{8000, 0, 320}}) {
        int length = r.given;
        EXPECT_EQ(c.decode(out.data(), &length, in, 160, r.rate), k_audio_buffer_small);
        EXPECT_EQ(length, r.need);
    }
    int length = 320;
    EXPECT_EQ(c.decode(out.data(), &length, in, 160, 8000), 0);
}

TEST_F(AudioCodecTest, ArgumentsRatesAndTypesAreChecked) {
    codec_audio_r c = make(k_audio_pcm8);
    uint8_t in[320] = {};
    uint8_t out[640];
    int length = 640;
    // Null output, null length, null input and an input length of zero or below are refused before
    // any work.
    EXPECT_EQ(c.decode(nullptr, &length, in, 10, 8000), k_audio_bad_argument);
    EXPECT_EQ(c.decode(out, nullptr, in, 10, 8000), k_audio_bad_argument);
    EXPECT_EQ(c.decode(out, &length, nullptr, 10, 8000), k_audio_bad_argument);
    EXPECT_EQ(c.decode(out, &length, in, 0, 8000), k_audio_bad_argument);
    EXPECT_EQ(c.encode(out, &length, in, -2, 8000), k_audio_bad_argument);
    // Decoding selects a Speex decoder by rate, whatever the type.
    EXPECT_EQ(c.decode(out, &length, in, 10, 11025), k_audio_no_state);
    // Without init, decoding at 8000 Hz also answers k_audio_no_state.
    EXPECT_EQ(make(k_audio_pcm8, false).decode(out, &length, in, 10, 8000), k_audio_no_state);

    // Types that answer that encoding or decoding is unsupported.
    codec_audio_r one = make(k_audio_unsupported_1);
    length = 640;
    EXPECT_EQ(one.encode(out, &length, in, 320, 8000), k_audio_encode_unsupported);
    codec_audio_r three = make(k_audio_unsupported_3);
    length = 640;
    EXPECT_EQ(three.decode(out, &length, in, 320, 8000), k_audio_decode_unsupported);

    // With one byte too little room, encode answers the 320 bytes it needs.
    length = 319;
    EXPECT_EQ(c.encode(out, &length, in, 320, 8000), k_audio_buffer_small);
    EXPECT_EQ(length, 320);
}

// 160 input bytes make half a frame. Each byte becomes the high byte of a 16-bit sample with a
// zero low byte, giving 320 bytes.
TEST_F(AudioCodecTest, Pcm8DecodeExpandsShortInputAndCopiesWholeFrames) {
    codec_audio_r c = make(k_audio_pcm8);
    std::vector<uint8_t> in(320);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> out(640, 0xEE);

    int length = 640;
    ASSERT_EQ(c.decode(out.data(), &length, in.data(), 160, 8000), 0);
    EXPECT_EQ(length, 320);
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(out[2 * i], 0);
        ASSERT_EQ(out[2 * i + 1], in[i]);
    }

    length = 640;
    // 320 bytes, a whole frame, are copied unchanged.
    ASSERT_EQ(c.decode(out.data(), &length, in.data(), 320, 8000), 0);
    EXPECT_EQ(length, 320);
    EXPECT_EQ(0, std::memcmp(out.data(), in.data(), 320));

    // Input between a half and a whole frame expands past the frame: all of it
    // is reported; more than fits is refused with the size needed.
    length = 640;
    // 200 bytes expand to 400, which is more than one frame and is all reported.
    ASSERT_EQ(c.decode(out.data(), &length, in.data(), 200, 8000), 0);
    EXPECT_EQ(length, 400);
    length = 320;
    EXPECT_EQ(c.decode(out.data(), &length, in.data(), 200, 8000), k_audio_buffer_small);
    EXPECT_EQ(length, 400);
}

// Each 16-bit sample encodes to one byte, its value shifted right by 8.
TEST_F(AudioCodecTest, Pcm8EncodeKeepsTheHighByteAtEitherRate) {
    codec_audio_r c = make(k_audio_pcm8);
    for (int rate : {8000, 16000}) {
        // rate / 50 samples are 20 ms: 160 at 8000 Hz and 320 at 16000 Hz.
        const pcm_bytes in = tone(rate, 440, rate / 50);
        std::vector<uint8_t> out(640, 0xEE);
        int length = 640;
        ASSERT_EQ(c.encode(out.data(), &length, in.data(), static_cast<int>(in.size()), rate), 0);
        ASSERT_EQ(length, rate / 50);
        const auto s = samples_of(in.data(), static_cast<int>(in.size()));
        for (int i = 0; i < length; ++i) ASSERT_EQ(static_cast<int8_t>(out[i]), s[i] >> 8);
    }
}

// G.711 decodes one code byte into one 16-bit sample.
TEST_F(AudioCodecTest, G711SizesAreCheckedAndReported) {
    codec_audio_r c = make(k_audio_alaw);
    std::vector<uint8_t> in(1000, 0xD5);
    std::vector<uint8_t> out(640);
    int length = 640;
    ASSERT_EQ(c.decode(out.data(), &length, in.data(), 160, 8000), 0);
    EXPECT_EQ(length, 320);
    length = 640;
    // 321 codes need 642 bytes, more than the 640 given.
    EXPECT_EQ(c.decode(out.data(), &length, in.data(), 321, 8000), k_audio_buffer_small);
    EXPECT_EQ(length, 642);

    const pcm_bytes pcm = tone(8000, 300, 500);
    length = 320;
    // 1000 bytes are 500 samples and need 500 code bytes. Only 320 are given.
    EXPECT_EQ(c.encode(out.data(), &length, pcm.data(), 1000, 8000), k_audio_buffer_small);
    EXPECT_EQ(length, 500);
    length = 640;
    ASSERT_EQ(c.encode(out.data(), &length, pcm.data(), 320, 8000), 0);
    EXPECT_EQ(length, 160);
    // Silence encodes as the codes of 0.
    const std::vector<uint8_t> zeros(320, 0);
    // 0xD5 and 0xFF are the standard A-law and µ-law codes for a zero sample.
    for (auto [type, code] : {std::pair{k_audio_alaw, 0xD5}, std::pair{k_audio_ulaw, 0xFF}}) {
        codec_audio_r g = make(type);
        length = 640;
        ASSERT_EQ(g.encode(out.data(), &length, zeros.data(), 320, 8000), 0);
        ASSERT_EQ(length, 160);
        for (int i = 0; i < 160; ++i) ASSERT_EQ(out[i], code);
    }
}

// Capture at 44100 Hz is resampled to 8000 Hz before G.711 coding.
TEST_F(AudioCodecTest, OtherCaptureRatesAreResampledToNarrowband) {
    codec_audio_r c = make(k_audio_alaw);
    const pcm_bytes in = tone(44100, 400, 882);  // 20 ms
    std::vector<uint8_t> out(640);
    int length = 640;
    // 882 samples at 44100 Hz come to about 160 at 8000 Hz. The test allows 155 to 160 codes.
    ASSERT_EQ(c.encode(out.data(), &length, in.data(), 1764, 44100), 0);
    EXPECT_GE(length, 155);
    EXPECT_LE(length, 160);
    // The resampled codes still carry the tone.
    std::vector<int16_t> back(static_cast<size_t>(length));
    codec_audio_r d = make(k_audio_alaw);
    std::vector<uint8_t> pcm(640);
    int pcm_length = 640;
    ASSERT_EQ(d.decode(pcm.data(), &pcm_length, out.data(), length, 8000), 0);
    // The first 80 bytes (40 samples) of the decoded signal are left out before the tone's share
    // is measured.
    EXPECT_GT(power_share(samples_of(pcm.data() + 80, pcm_length - 80), 8000, 400), 0.8);

    // A zero, negative or very high capture rate makes resampling fail.
    for (int bad : {0, -8000, 10'000'000}) {
        length = 640;
        EXPECT_EQ(c.encode(out.data(), &length, in.data(), 1764, bad), k_audio_resample_failed)
            << bad;
    }
}

// Encodes 50 frames of a tone and decodes them again; answers the decoded
// samples after the first 10 frames (the coders' start-up).
std::vector<int16_t> speex_round_trip(codec_audio_r& enc, codec_audio_r& dec, int rate, double hz) {
    // One 20 ms frame: 160 samples at 8000 Hz, 320 at 16000 Hz.
    const int frame = rate / 50;
    std::vector<int16_t> decoded;
    for (int f = 0; f < 50; ++f) {
        // The tone continues from sample f * frame, so the frames join without a phase jump.
        const pcm_bytes in = tone(rate, hz, frame, f * frame);
        const pcm_bytes copy = in;
        std::vector<uint8_t> packet(640);
        int packet_length = 640;
        EXPECT_EQ(
            enc.encode(packet.data(), &packet_length, in.data(), static_cast<int>(in.size()), rate),
            0);
        EXPECT_EQ(in, copy) << "the caller's input is left alone";
        EXPECT_GT(packet_length, 0);
        // Packets stay within 320 bytes at 8000 Hz and 640 at 16000 Hz.
        EXPECT_LE(packet_length, rate == 8000 ? 320 : 640);
        std::vector<uint8_t> pcm(static_cast<size_t>(frame) * 2);
        int pcm_length = frame * 2;
        // Each packet decodes to exactly one frame of frame * 2 bytes.
        EXPECT_EQ(dec.decode(pcm.data(), &pcm_length, packet.data(), packet_length, rate), 0);
        EXPECT_EQ(pcm_length, frame * 2);
        if (f >= 10) {
            const auto s = samples_of(pcm.data(), pcm_length);
            decoded.insert(decoded.end(), s.begin(), s.end());
        }
    }
    return decoded;
}

// Power-weighted mean frequency of the signal, in 50 Hz steps.
double spectral_centroid(const std::vector<int16_t>& s, int rate) {
    double weighted = 0, total = 0;
    // Power shares every 50 Hz from 50 Hz to below half the rate, weighted by their frequency.
    for (double hz = 50; hz < rate / 2; hz += 50) {
        const double p = power_share(s, rate, hz);
        weighted += p * hz;
        total += p;
    }
    return total > 0 ? weighted / total : 0;
}

TEST_F(AudioCodecTest, SpeexNarrowbandCarriesATone) {
    codec_audio_r enc = make(k_audio_speex);
    codec_audio_r dec = make(k_audio_speex);
    const std::vector<int16_t> decoded = speex_round_trip(enc, dec, 8000, 500);
    // Most of the power must stay at 500 Hz.
    EXPECT_GT(power_share(decoded, 8000, 500), 0.7);
    // The RMS must exceed a quarter of the input's, about 1414.
    EXPECT_GT(rms(decoded), 8000 / std::sqrt(2.0) / 4);
}

TEST_F(AudioCodecTest, SpeexWidebandKeepsTheSpectrumOfATone) {
    // At quality 0 the wideband coder excites its filter with noise, so the
    // tone comes back as a band around its frequency rather than a line.
    for (double hz : {500.0, 1500.0}) {
        codec_audio_r enc = make(k_audio_speex);
        codec_audio_r dec = make(k_audio_speex);
        const std::vector<int16_t> decoded = speex_round_trip(enc, dec, 16000, hz);
        // The centroid must lie within 25 % of the tone, and the RMS above a twentieth of the
        // input's, about 283.
        EXPECT_NEAR(spectral_centroid(decoded, 16000), hz, hz * 0.25) << hz;
        EXPECT_GT(rms(decoded), 8000 / std::sqrt(2.0) / 20) << hz;
    }
}

TEST_F(AudioCodecTest, SpeexNeedsInitAndCodesShortInputAsAPaddedFrame) {
    // Speex encoding without init answers k_audio_no_state.
    codec_audio_r bare = make(k_audio_speex, false);
    std::vector<uint8_t> out(640);
    const pcm_bytes in = tone(8000, 500, 50);
    int length = 640;
    EXPECT_EQ(bare.encode(out.data(), &length, in.data(), 100, 8000), k_audio_no_state);

    codec_audio_r c = make(k_audio_speex);
    length = 640;
    // 100 bytes are 50 samples, less than a 160-sample frame, and still give a packet.
    ASSERT_EQ(c.encode(out.data(), &length, in.data(), 100, 8000), 0);
    EXPECT_GT(length, 0);
    // Wideband output is limited by the caller's buffer.
    const pcm_bytes wide = tone(16000, 500, 320);
    // A 20 ms wideband frame with room for 330 bytes: the packet must fit in them.
    length = 330;
    ASSERT_EQ(c.encode(out.data(), &length, wide.data(), 640, 16000), 0);
    EXPECT_LE(length, 330);
}

TEST_F(AudioCodecTest, SpeexDecodeOfDamagedPacketsStillGivesAFrame) {
    codec_audio_r c = make(k_audio_speex);
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
    // Junk packets from 1 to 5000 bytes each still decode to one 320-byte frame with result 0.
    for (int n : {1, 3, 38, 5000}) {
        std::vector<uint8_t> out(640);
        int length = 640;
        EXPECT_EQ(c.decode(out.data(), &length, junk.data(), n, 8000), 0);
        EXPECT_EQ(length, 320);
    }
}

// Feeds 20 ms buffers at 8000 Hz and records the reported output lengths.
struct aac_run {
    // lengths has one entry per call, zero included. packets holds only the calls that produced
    // bytes.
    std::vector<int> lengths;
    std::vector<std::vector<uint8_t>> packets;
};

// Each call feeds 160 samples (320 bytes) at 8000 Hz, continuing the tone from first_sample.
aac_run run_aac(codec_audio_r& c, int calls, int first_sample = 0) {
    aac_run run;
    for (int i = 0; i < calls; ++i) {
        const pcm_bytes in = tone(8000, 440, 160, first_sample + i * 160);
        std::vector<uint8_t> out(1024);
        int length = 1024;
        EXPECT_EQ(c.encode(out.data(), &length, in.data(), 320, 8000), 0) << "call " << i;
        run.lengths.push_back(length);
        // Only non-empty outputs are kept as packets.
        if (length > 0) run.packets.emplace_back(out.begin(), out.begin() + length);
    }
    return run;
}

TEST_F(AudioCodecTest, AacEncodeCollectsWholeFramesAndKeepsTheRest) {
    // An AAC frame takes 1024 samples, 2048 bytes. Seven calls feed 2240 bytes and leave 192. Six
    // more feed 1920 bytes, which with the 192 reach 2112 and complete a second frame on call 13.
    codec_audio_r c = make(k_audio_aac);
    const aac_run run = run_aac(c, 13);
    // 2048-byte frames from 320-byte buffers: the 7th call completes the
    // first frame (the encoder may still answer nothing while it fills its
    // delay) and keeps 192 bytes, so the 13th completes the second.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.lengths[i], 0) << i;
    // Index 6, the first completed frame, is not checked, since the encoder may still answer
    // nothing there.
    for (int i = 7; i < 12; ++i) EXPECT_EQ(run.lengths[i], 0) << i;
    // More than the 7 bytes of an ADTS header with no CRC.
    EXPECT_GT(run.lengths[12], 7);
    // Each packet is checked as one ADTS frame.
    for (const auto& p : run.packets) {
        ASSERT_GE(p.size(), 7u);
        EXPECT_EQ(p[0], 0xFF);
        // The mask 0xF6 keeps the sync nibble and the two layer bits, and skips the MPEG version
        // and protection bits.
        EXPECT_EQ(p[1] & 0xF6, 0xF0);      // sync, layer 0
        // The 4-bit sampling-frequency index sits at bits 2 to 5 of byte 2.
        EXPECT_EQ((p[2] >> 2) & 0xF, 11);  // 8000 Hz
        // The 13-bit ADTS frame length spans bytes 3 to 5 and must equal the packet size.
        const int frame_length = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
        EXPECT_EQ(frame_length, static_cast<int>(p.size()));
        EXPECT_LE(p.size(), 775u);
    }
}

TEST_F(AudioCodecTest, AacRefusesWithoutConsumingWhenTheOutputOrRemainderDoesNotFit) {
    codec_audio_r c = make(k_audio_aac);
    // Six calls put in 1920 bytes, so the next 320 would complete a frame.
    run_aac(c, 6);
    const pcm_bytes in = tone(8000, 440, 160, 6 * 160);
    std::vector<uint8_t> out(1024);
    // With one byte under the 775 the encoder asks for, it refuses and takes no input.
    int length = 774;
    EXPECT_EQ(c.encode(out.data(), &length, in.data(), 320, 8000), k_audio_buffer_small);
    EXPECT_EQ(length, 775);
    // Nothing was taken: the timing of the frames is unchanged.
    const aac_run run = run_aac(c, 7, 6 * 160);
    // Had the refused call consumed its input, the second frame would arrive at a different call.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(run.lengths[i], 0) << i;
    EXPECT_GT(run.lengths[6], 7);

    codec_audio_r d = make(k_audio_aac);
    const pcm_bytes big = tone(8000, 440, 2100);
    length = 1024;
    // 4200 bytes in one call are refused. 4096, two whole frames, are accepted.
    EXPECT_EQ(d.encode(out.data(), &length, big.data(), 4200, 8000), k_audio_bad_argument);
    length = 1024;
    EXPECT_EQ(d.encode(out.data(), &length, big.data(), 4096, 8000), 0);
}

TEST_F(AudioCodecTest, OurAacOutputDecodesBackToTheTone) {
    codec_audio_r enc = make(k_audio_aac);
    // Each call is 20 ms, so 150 calls are 3 s and give at least 20 packets.
    const aac_run run = run_aac(enc, 150);  // 3 s
    ASSERT_GE(run.packets.size(), 20u);
    codec_audio_r dec = make(k_audio_aac);
    std::vector<int16_t> decoded;
    // stdout is captured while decoding, so anything the decoder prints stays out of the test
    // output.
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < run.packets.size(); ++i) {
        std::vector<uint8_t> pcm(4096);
        int length = 4096;
        const int rc = dec.decode(pcm.data(), &length, run.packets[i].data(),
                                  static_cast<int>(run.packets[i].size()), 8000);
        // The decoder gives nothing for the stream's first frame.
        if (i == 0 && rc == k_audio_buffer_small) continue;
        ASSERT_EQ(rc, 0) << i;
        ASSERT_EQ(length, 2048) << "a whole mono frame of 1024 samples";
        // The first three packets are left out of the measurement.
        if (i >= 3) {
            const auto s = samples_of(pcm.data(), length);
            decoded.insert(decoded.end(), s.begin(), s.end());
        }
    }
    testing::internal::GetCapturedStdout();
    // Most of the decoded power must lie at 440 Hz.
    EXPECT_GT(power_share(decoded, 8000, 440), 0.8);
    // The RMS must exceed half the input's, about 2828.
    EXPECT_GT(rms(decoded), 8000 / std::sqrt(2.0) / 2);
}

TEST_F(AudioCodecTest, AacDecodeFailsCleanlyAndBoundsItsCopy) {
    codec_audio_r enc = make(k_audio_aac);
    // 40 calls give at least 3 packets to feed the decoder after the junk.
    const aac_run run = run_aac(enc, 40);
    ASSERT_GE(run.packets.size(), 3u);
    codec_audio_r dec = make(k_audio_aac);
    std::vector<uint8_t> junk(200, 0x5A);
    std::vector<uint8_t> pcm(4096);
    int length = 4096;
    testing::internal::CaptureStdout();
    // 200 bytes of 0x5A do not decode. The call answers k_audio_buffer_small and prints the
    // message checked next.
    EXPECT_EQ(dec.decode(pcm.data(), &length, junk.data(), 200, 8000), k_audio_buffer_small);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "decode aac failed.\n");
    // A real stream still opens the decoder afterwards.
    testing::internal::CaptureStdout();
    // The first two real packets are decoded and their results ignored. After the second, length
    // must be a whole 2048-byte frame.
    for (int i = 0; i < 2; ++i) {
        length = 4096;
        dec.decode(pcm.data(), &length, run.packets[i].data(),
                   static_cast<int>(run.packets[i].size()), 8000);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(length, 2048);
    // A frame larger than the buffer is refused with the size it needs.
    length = 1000;
    // A third packet with only 1000 bytes of room is refused, and the length becomes the 2048
    // bytes needed.
    EXPECT_EQ(dec.decode(pcm.data(), &length, run.packets[2].data(),
                         static_cast<int>(run.packets[2].size()), 8000),
              k_audio_buffer_small);
    EXPECT_EQ(length, 2048);
}

}  // namespace
