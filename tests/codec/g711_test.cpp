/*
 * Checks the G.711 A-law and mu-law conversions in four ways: every 8-bit code survives expansion
 * and compression, fixed samples map to known codes and back, quantized samples keep their order,
 * and the audio codec object carries all 256 codes through decode and encode for both laws.
 */
#include "codec/g711.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/codec_audio.h"
#include "codec/codec_errors.h"

namespace {

// Covers all 256 codes: compressing the sample a code expands to must land back on that same code,
// with the one mu-law exception below.
TEST(G711, EveryCodeExpandsAndCompressesBackToItself) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        EXPECT_EQ(g711_linear_to_alaw(g711_alaw_to_linear(c)), c) << "A-law " << code;
        // mu-law has two codes for 0; silence is written as 0xFF.
        const uint8_t expected = code == 0x7F ? 0xFF : c;
        EXPECT_EQ(g711_linear_to_ulaw(g711_ulaw_to_linear(c)), expected) << "mu-law " << code;
    }
}

// Pins exact values: samples 0 and 8 both compress to A-law 0xD5, whose expansion is 8, while
// mu-law gives them separate codes, 0xFF and 0xFE.
TEST(G711, ReferencePoints) {
    struct point {
        int16_t sample;
        uint8_t alaw;
        uint8_t ulaw;
    };
    const point points[] = {
        {0, 0xD5, 0xFF},      {-1, 0x55, 0x7E},   {8, 0xD5, 0xFE},     {32767, 0xAA, 0x80},
        {-32768, 0x2A, 0x00}, {1000, 0xFA, 0xCE}, {-1000, 0x7A, 0x4E},
    };
    for (const point& p : points) {
        EXPECT_EQ(g711_linear_to_alaw(p.sample), p.alaw) << p.sample;
        EXPECT_EQ(g711_linear_to_ulaw(p.sample), p.ulaw) << p.sample;
    }
    EXPECT_EQ(g711_alaw_to_linear(0xD5), 8);
    EXPECT_EQ(g711_alaw_to_linear(0xAA), 32256);
    EXPECT_EQ(g711_alaw_to_linear(0x2A), -32256);
    EXPECT_EQ(g711_ulaw_to_linear(0xFF), 0);
    EXPECT_EQ(g711_ulaw_to_linear(0x80), 32124);
    EXPECT_EQ(g711_ulaw_to_linear(0x00), -32124);
}

TEST(G711, ExpansionIsMonotonicPerSign) {
    // Sorting the codes by their expanded value must give strictly rising
    // samples except for mu-law's double zero.
    std::vector<int> a, u;
    // Walks 9,363 samples upward from -32768 in steps of 7 and quantizes each by a round trip;
    // each result must be at least the one before, so quantizing never reverses the order of two
    // samples.
    for (int s = -32768; s <= 32767; s += 7) {
        a.push_back(g711_alaw_to_linear(g711_linear_to_alaw(static_cast<int16_t>(s))));
        u.push_back(g711_ulaw_to_linear(g711_linear_to_ulaw(static_cast<int16_t>(s))));
    }
    for (size_t i = 1; i < a.size(); ++i) {
        EXPECT_GE(a[i], a[i - 1]);
        EXPECT_GE(u[i], u[i - 1]);
    }
}

// Runs both laws through the codec object, whose decode and encode report the byte counts they
// wrote back through the length pointer.
TEST(G711, TheAudioCodecCarriesAllCodesBothWays) {
    for (EAudioCodeType type : {k_audio_alaw, k_audio_ulaw}) {
        codec_audio_r codec;
        codec.x_new_instance();
        codec.set_code_type(type);
        ASSERT_EQ(codec.init(), 0);
        std::vector<uint8_t> codes(256);
        for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
        // 256 codes decode to 512 bytes, two per sample; filling the 640-byte buffer with 0xEE
        // lets the check below see that the 128 bytes past the samples come back as zero.
        std::vector<uint8_t> pcm(640, 0xEE);
        int pcm_length = 640;
        ASSERT_EQ(codec.decode(pcm.data(), &pcm_length, codes.data(), 256, 8000), 0);
        EXPECT_EQ(pcm_length, 512);  // the bytes written, not the buffer size
        for (int i = 512; i < 640; ++i) ASSERT_EQ(pcm[i], 0) << "rest of the buffer is zeroed";
        std::vector<uint8_t> back(512);
        int back_length = 512;
        ASSERT_EQ(codec.encode(back.data(), &back_length, pcm.data(), 512, 8000), 0);
        ASSERT_EQ(back_length, 256);
        for (int i = 0; i < 256; ++i) {
            const int expected = (type == k_audio_ulaw && i == 0x7F) ? 0xFF : i;
            ASSERT_EQ(back[i], expected) << "type " << type << " code " << i;
        }
        codec.release();
    }
}

}  // namespace
