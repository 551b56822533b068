// The block message: sizes, the sweep and symbol tables, the first samples
// of a block, and a decode of every bit back into the frames (bit j of a
// block is read from the sign of its symbol added onto the sweep).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc8.h"
#include "fsk.h"
#include "wave_limits.h"
#include "wave_trace.h"

namespace {

std::vector<uint8_t> text_of(size_t n) {
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint8_t>('A' + i % 26);
    return t;
}

std::vector<int16_t> encode(const std::vector<uint8_t>& t) {
    const int32_t need = -fsk_gen_data(t.data(), static_cast<int32_t>(t.size()), nullptr, 0);
    std::vector<int16_t> out(static_cast<size_t>(need));
    EXPECT_EQ(fsk_gen_data(t.data(), static_cast<int32_t>(t.size()), out.data(), need), need);
    return out;
}

// The 20 bytes of one block, read back from the sign of the symbol at its
// second sample (±7500 before the 4/3 gain).
std::vector<uint8_t> decode_block(const int16_t* block, const int16_t* chirp) {
    std::vector<uint8_t> out;
    for (int byte = 0; byte < 20; ++byte) {
        uint8_t v = 0;
        for (int b = 0; b < 8; ++b) {
            const int at = 16 * (8 * byte + b) + 1;
            v = static_cast<uint8_t>((v << 1) | (3 * block[at] - 4 * chirp[at] > 0 ? 1 : 0));
        }
        out.push_back(v);
    }
    return out;
}

TEST(BlockMessage, SizesAndRefusals) {
    const struct {
        int32_t length;
        int32_t result;
    } cases[] = {
        {19, -6400},                    // 22 bytes: two blocks
        {13, -3200},                    // 16 bytes: one block
        {0, -3200},                     // the head alone
        {k_wave_text_max, -16 * 3200},  // 255 bytes
        {k_wave_text_max + 1, 0},       // would be cut to (length + 3) mod 256
        {4094, 0},
        {-1, 0},
    };
    const auto t = text_of(4096);
    for (const auto& c : cases)
        EXPECT_EQ(fsk_gen_data(t.data(), c.length, nullptr, 0), c.result) << c.length;
    std::vector<int16_t> small(6399);
    EXPECT_EQ(fsk_gen_data(t.data(), 19, small.data(), 6399), -6400);
}

TEST(BlockMessage, TablesAndSweep) {
    fsk_tables_t t;
    i_gen_chrip(&t);
    for (int i = 0; i < 16; ++i) {
        const int16_t want[] = {0, 15000, 0, -14999};
        EXPECT_EQ(t.symbol[i], want[i % 4]) << i;
        EXPECT_EQ(t.negated[i], -want[i % 4]) << i;
    }
    EXPECT_EQ(t.chirp[0], 0);
    EXPECT_EQ(t.chirp[1], 2756);
    for (int i = 2968; i < 3200; ++i) ASSERT_EQ(t.chirp[i], 0) << i;
    int16_t sweep[424 * 4];
    EXPECT_EQ(i_gen_chrip_sweep(sweep, 1) - sweep, 424);
    EXPECT_EQ(i_gen_chrip_sweep(sweep, 4) - sweep, 4 * 424);
}

TEST(BlockMessage, EveryBlockStartsTheSameAndDecodesToItsFrame) {
    const std::string setup = "\"S:abc\nP:12345678\n\"";
    const std::vector<uint8_t> t(setup.begin(), setup.end());
    ASSERT_EQ(t.size(), 19u);
    const auto out = encode(t);
    ASSERT_EQ(out.size(), 6400u);

    fsk_tables_t tables;
    i_gen_chrip(&tables);
    // W: length LE16, CRC, text, then the fill pattern (k × 9521) mod 256.
    std::vector<uint8_t> w = {19, 0, audp_crc8(t.data(), t.size())};
    w.insert(w.end(), t.begin(), t.end());
    for (size_t k = w.size(); k < 32; ++k) w.push_back(static_cast<uint8_t>(k * 9521 % 256));

    for (int b = 0; b < 2; ++b) {
        const int16_t* block = out.data() + 3200 * b;
        EXPECT_EQ(std::vector<int16_t>(block, block + 4),
                  (std::vector<int16_t>{0, -6325, 7225, 20526}));
        std::vector<uint8_t> frame = {static_cast<uint8_t>(b)};
        frame.insert(frame.end(), w.begin() + 16 * b, w.begin() + 16 * (b + 1));
        const uint8_t c = audp_crc8(frame.data(), frame.size());
        std::vector<uint8_t> want = {0x72, c};
        want.insert(want.end(), frame.begin(), frame.end());
        want.push_back(static_cast<uint8_t>(c ^ 0xFF));
        EXPECT_EQ(decode_block(block, tables.chirp), want) << "block " << b;
        // After the 160 symbols the sweep's tail goes out unchanged.
        for (int i = 2560; i < 3200; ++i) ASSERT_EQ(block[i], tables.chirp[i]) << i;
        for (int i = 0; i < 2560; ++i) ASSERT_LE(std::abs(block[i]), 30000);
    }
}

TEST(BlockMessage, TraceStaysSilentByDefault) {
    std::string seen;
    encode(text_of(19));  // no sink: nothing to see, nothing printed
    qv::wave::set_trace_sink([&](std::string_view line) { seen += line; });
    encode(text_of(13));
    qv::wave::set_trace_sink({});
    EXPECT_EQ(seen.substr(0, 9), "01110010 ");  // 0x72, most significant bit first
}

}  // namespace
