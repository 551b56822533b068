// The tone message: entries, samples and chunked reads, checked against a
// reference synthesis written here from the symbol rules (two tones at half
// amplitude for data, one tone at full amplitude for marks and headers).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audp.h"
#include "crc8.h"
#include "dtmf.h"
#include "wave_limits.h"
#include "wave_trace.h"

namespace {

// Copies the string's bytes without a terminator, so "abc" gives three bytes and "" an empty
// vector.
std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Creates a speaker for the mode word and loads the text; a failed audp_set_data is recorded by
// EXPECT_EQ, but the speaker is returned anyway, so later checks still run on whatever it holds.
audp_ptr speaker_with(uint32_t mode, const std::string& text) {
    audp_ptr s(audp_create(mode));
    const auto b = bytes(text);
    EXPECT_EQ(audp_set_data(s.get(), b.data(), static_cast<int>(b.size())), 0);
    return s;
}

// Low byte of the 16-bit convolutional code word; audp_conv_encode(0xFF) is 0xDAAA, so lo(0xFF) is
// 0xAA.
uint16_t lo(uint8_t b) {
    return audp_conv_encode(b) & 0xFF;
}
// High byte of the code word: 0xDA for 0xFF, and 0 for 0x01, whose code is 0x0003.
uint16_t hi(uint8_t b) {
    return audp_conv_encode(b) >> 8;
}

// The speaker's symbol list, from symbols up to symbol_count entries, as a vector so that whole
// lists compare with EXPECT_EQ.
std::vector<uint16_t> entries(const _audp_speaker* s) {
    return {s->symbols, s->symbols + s->symbol_count};
}

// Reads chunk after chunk until audp_read returns 0 or less, keeping only the n samples each call
// reports, so a last partial chunk adds exactly its length.
std::vector<int16_t> read_all(_audp_speaker* s, int chunk) {
    std::vector<int16_t> all;
    std::vector<int16_t> buf(static_cast<size_t>(chunk));
    // n is declared in the loop so that each read's count decides both whether to go on and how
    // many samples to keep.
    for (int n; (n = audp_read(s, buf.data(), chunk)) > 0;)
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    return all;
}

// One 800-sample symbol at 8000 samples per second.
std::vector<int16_t> reference_symbol(std::vector<double> freqs, int amplitude) {
    // pi goes through float, and every sine below uses that rounded value; the sample-for-sample
    // matches in the rendering test are made against it.
    const double pi = static_cast<float>(M_PI);
    std::vector<int16_t> s(800, 0);
    // Only the first 600 of the 800 samples sound; the last 200 stay 0 as the gap between symbols.
    for (int i = 0; i < 600; ++i) {
        double sum = 0;
        for (double f : freqs) sum += std::sin(2.0 * i * pi * f / 8000.0);
        // Amplitude times the sum of the sines, cut to int and then int16: one tone at 16384, or
        // two tones at 8192 each, both peak near 16384.
        s[i] = static_cast<int16_t>(static_cast<int>(amplitude * sum));
    }
    return s;
}

// Check values of the CRC-8; the "abc" value 0x42 is the same CRC entry the tone lists below carry
// for "abc".
TEST(WaveCrc, CheckValues) {
    const struct {
        std::string text;
        uint8_t crc;
    } cases[] = {{"123456789", 0xA1}, {"abc", 0x42}, {"", 0x00}};
    for (const auto& c : cases) {
        const auto b = bytes(c.text);
        EXPECT_EQ(audp_crc8(b.data(), b.size()), c.crc) << c.text;
    }
}

TEST(ToneMessage, EntriesForEachModeWord) {
    const struct {
        uint32_t mode;
        std::vector<uint16_t> expected;
    } cases[] = {
        // CRC on (rate index 1).
        {0x144, {0x100, 0x200, 0x201, 0x200, 0x201, 0xAA, 0x03, 0x42, 0x61, 0x62, 0x63, 0x400}},
        // Rate index 2 carries no CRC.
        {0x244, {0x100, 0x200, 0x201, 0x200, 0x201, 0xAA, 0x03, 0x61, 0x62, 0x63, 0x400}},
        // Convolutional code: length, CRC and data as low then high byte;
        // the sync byte stays plain.
        {0x1144,
         {0x100, 0x200, 0x201, 0x200, 0x201, 0xAA, lo(3), hi(3), lo(0x42), hi(0x42), lo(0x61),
          hi(0x61), lo(0x62), hi(0x62), lo(0x63), hi(0x63), 0x400}},
    };
    // Each list opens with 0x100, four header entries 0x200 0x201 0x200 0x201 and the sync byte
    // 0xAA, and closes with 0x400; in between come the length 3, the CRC 0x42 when the rate
    // carries one, and the text.
    for (const auto& c : cases) {
        auto s = speaker_with(c.mode, "abc");
        EXPECT_EQ(entries(s.get()), c.expected) << std::hex << c.mode;
    }
}

TEST(ToneMessage, ConvolutionalCodeWords) {
    EXPECT_EQ(audp_conv_encode(0x01), 0x0003);
    EXPECT_EQ(audp_conv_encode(0xFF), 0xDAAA);
    EXPECT_EQ(audp_conv_encode(0x00), 0x0000);
    // Under the coded mode 0x1144, one audp_put_byte appends two entries, low byte then high byte:
    // 0x01 codes to 0x0003, giving 0x03 then 0x00.
    audp_ptr s(audp_create(0x1144));
    audp_put_byte(s.get(), 0x01);
    EXPECT_EQ(entries(s.get()), (std::vector<uint16_t>{0x03, 0x00}));
}

TEST(ToneMessage, AbcRendersEighteenSymbolsSampleForSample) {
    auto s = speaker_with(k_audp_setup_mode, "abc");
    const auto all = read_all(s.get(), 800);
    // 18 symbols × 800 samples = 14400: the start mark, four header symbols, six bytes at two
    // symbols each, and the end mark.
    ASSERT_EQ(all.size(), 14400u);
    // The opening samples are the start mark's 1030 Hz tone at full amplitude.
    EXPECT_EQ(std::vector<int16_t>(all.begin(), all.begin() + 4),
              (std::vector<int16_t>{0, 11854, 16365, 10738}));

    // Symbol by symbol: start mark, four header symbols (tones 0,1,0,1),
    // then two symbols per byte 0xAA, 3, 0x42, 'a', 'b', 'c', end mark.
    const struct {
        std::vector<double> freqs;
        int amplitude;
    } symbols[] = {
        {{1030}, 16384},      {{2030}, 16384},      {{2230}, 16384},      {{2030}, 16384},
        {{2230}, 16384},      {{2430, 3230}, 8192}, {{2430, 3230}, 8192}, {{2630, 2830}, 8192},
        {{2030, 2830}, 8192}, {{2430, 2830}, 8192}, {{2030, 3030}, 8192}, {{2230, 2830}, 8192},
        {{2430, 3030}, 8192}, {{2430, 2830}, 8192}, {{2430, 3030}, 8192}, {{2630, 2830}, 8192},
        {{2430, 3030}, 8192}, {{1230}, 16384},
    };
    // Guards the table size, so the 800 × k slices stay inside the 14400 samples read.
    ASSERT_EQ(std::size(symbols), 18u);
    for (size_t k = 0; k < std::size(symbols); ++k) {
        const auto want = reference_symbol(symbols[k].freqs, symbols[k].amplitude);
        const std::vector<int16_t> got(all.begin() + 800 * k, all.begin() + 800 * (k + 1));
        EXPECT_EQ(got, want) << "symbol " << k;
    }
}

TEST(ToneMessage, ChunkedReadsEndWithZeroAndRewindRepeats) {
    auto s = speaker_with(k_audp_setup_mode, "abc");
    std::vector<int16_t> buf(800);
    std::vector<int16_t> first;
    for (int i = 0; i < 18; ++i) {
        // Eighteen full 800-sample reads use up the message exactly.
        ASSERT_EQ(audp_read(s.get(), buf.data(), 800), 800) << i;
        first.insert(first.end(), buf.begin(), buf.end());
    }
    // Past the end, reads keep returning 0; they do not wrap to the start.
    EXPECT_EQ(audp_read(s.get(), buf.data(), 800), 0);
    EXPECT_EQ(audp_read(s.get(), buf.data(), 800), 0);
    // audp_rewind returns 0 and resets the read position to the first sample.
    EXPECT_EQ(audp_rewind(s.get()), 0);
    // Reads of 333 samples: 43 full chunks make 14319 samples, and the last read returns the
    // remaining 81.
    EXPECT_EQ(read_all(s.get(), 333), first);  // odd chunks end on a partial one

    // A new message replaces the samples.
    const auto b = bytes("abcd");
    ASSERT_EQ(audp_set_data(s.get(), b.data(), 4), 0);
    // 12 framing symbols (start, four header symbols, end, and sync, length and CRC at two each)
    // plus two per byte: 20 symbols, 16000 samples.
    EXPECT_EQ(read_all(s.get(), 800).size(), 800u * (12 + 2 * 4));
}

TEST(ToneMessage, RefusesTextsLongerThanTheEncodersTake) {
    const std::vector<uint8_t> longest(k_wave_text_max, 'x');
    const std::vector<uint8_t> too_long(k_wave_text_max + 1, 'x');
    audp_ptr plain(audp_create(k_audp_setup_mode));
    EXPECT_EQ(audp_set_data(plain.get(), longest.data(), k_wave_text_max), 0);
    // The nine entries beyond the text are the start mark, four header entries, sync, length, CRC
    // and end mark.
    EXPECT_EQ(plain->symbol_count, k_wave_text_max + 9);
    EXPECT_EQ(audp_set_data(plain.get(), too_long.data(), k_wave_text_max + 1), -1);
    EXPECT_EQ(plain->symbol_count, k_wave_text_max + 9);  // the old message stays

    // Coded, the 512-entry list holds 250 bytes.
    audp_ptr coded(audp_create(0x1144));
    EXPECT_EQ(audp_set_data(coded.get(), longest.data(), 250), 0);
    // Seven plain entries (start, four header entries, sync, end) plus coded length and CRC at two
    // each make 11; 250 bytes give 511 entries, and 251 would need 513.
    EXPECT_EQ(coded->symbol_count, 2 * 250 + 11);
    EXPECT_EQ(audp_set_data(coded.get(), longest.data(), 251), -1);
    // A null speaker is refused with -1.
    EXPECT_EQ(audp_set_data(nullptr, longest.data(), 3), -1);
}

TEST(ToneMessage, EveryDataModeFillsWholeSymbolsFromOneByte) {
    // Symbols per byte and the number of sounding tones for 0xFF by mode.
    const struct {
        uint32_t mode;
        int symbols;
    } cases[] = {{0x141, 4}, {0x142, 2}, {0x143, 4}, {0x144, 2},
                 {0x145, 2}, {0x146, 1}, {0x147, 1}, {0x148, 1}};
    for (const auto& c : cases) {
        bit_fifo_t fifo;
        bit_fifo_reset(&fifo);
        // One byte, 0xFF, goes in, and each mode must drain it completely.
        bit_fifo_put(&fifo, 8, 0xFF);
        std::vector<int16_t> out(800 * 8, 0x7777);
        // The return is a count of samples, 800 per symbol: mode 0x141 gives 3200, mode 0x146
        // gives 800.
        EXPECT_EQ(dtmf_gen_data_bits(c.mode, &fifo, out.data()), 800 * c.symbols) << c.mode;
        EXPECT_TRUE(bit_fifo_is_empty(&fifo));
    }
    // A data mode outside 1-8 makes nothing and does not loop.
    bit_fifo_t fifo;
    bit_fifo_reset(&fifo);
    bit_fifo_put(&fifo, 8, 0xFF);
    std::vector<int16_t> out(800);
    // 0x149 differs from the valid words only in its low digit, and it returns 0 samples.
    EXPECT_EQ(dtmf_gen_data_bits(0x149, &fifo, out.data()), 0);
}

TEST(BitFifo, BitsComeOutInTheOrderPutAndFullRingRefuses) {
    bit_fifo_t fifo;
    bit_fifo_reset(&fifo);
    EXPECT_TRUE(bit_fifo_is_empty(&fifo));
    ASSERT_EQ(bit_fifo_put(&fifo, 8, 0x61), 0);
    ASSERT_EQ(bit_fifo_put(&fifo, 3, 0x5), 0);  // partial byte
    uint32_t v = 0;
    const uint32_t want[] = {1, 0, 2, 1, 1};  // 0x61 two bits at a time, then 0b01 of 0x5
    for (uint32_t w : want) {
        // Bits leave lowest first: 0x61 is 01100001, and its pairs from the low end read 01, 00,
        // 10 and 01, which gives 1, 0, 2, 1.
        ASSERT_EQ(bit_fifo_get(&fifo, 2, &v), 0);
        EXPECT_EQ(v, w);
    }
    // The remaining bit is the top 1 of 0x5 (binary 101).
    ASSERT_EQ(bit_fifo_get(&fifo, 1, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(bit_fifo_is_empty(&fifo));
    v = 0xABC;
    // A get from an empty fifo returns 1 and leaves v as it was.
    EXPECT_EQ(bit_fifo_get(&fifo, 2, &v), 1);
    EXPECT_EQ(v, 0xABCu);

    bit_fifo_reset(&fifo);
    // 511 full bytes and then 7 more bits are taken, 4095 bits in all; the 4096th bit is refused
    // with 1.
    for (int i = 0; i < 511; ++i) ASSERT_EQ(bit_fifo_put(&fifo, 8, i & 0xFF), 0) << i;
    EXPECT_EQ(bit_fifo_put(&fifo, 7, 0), 0);  // the partial byte still takes bits
    EXPECT_EQ(bit_fifo_put(&fifo, 1, 0), 1);
}

TEST(WaveTrace, OffByDefaultAndShowsSymbolsOnlyWhenASinkIsSet) {
    // Tracing starts off, so the first render below, of a text that holds a password, sends
    // nothing anywhere.
    EXPECT_FALSE(qv::wave::trace_enabled());
    std::string seen;
    {
        auto s = speaker_with(k_audp_setup_mode, "\"S:net\nP:secret99\n\"");
        read_all(s.get(), 800);
    }
    qv::wave::set_trace_sink([&](std::string_view line) { seen += line; });
    {
        auto s = speaker_with(k_audp_setup_mode, "abc");
        read_all(s.get(), 800);
    }
    qv::wave::set_trace_sink({});
    // Once a sink is set, rendering "abc" sends symbol lines such as this one to it.
    EXPECT_NE(seen.find("2_8_4:<< 2 2\n"), std::string::npos) << seen;
    const size_t before = seen.size();
    auto s = speaker_with(k_audp_setup_mode, "abc");
    read_all(s.get(), 800);
    // After set_trace_sink({}) clears the sink, a third render adds nothing to seen.
    EXPECT_EQ(seen.size(), before);
}

}  // namespace
