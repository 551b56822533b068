// The feeder's order of sound and pauses, with the speaker output and the
// sleeps replaced by a recorder (no real time passes).

#include "app/live/add device wifi/wave_feeder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/live/add device wifi/AudioHandle/audp.h"
#include "app/live/add device wifi/AudioHandle/fsk.h"
#include "app/live/add device wifi/wifi_setup_text.h"

namespace {

using namespace qv::wifi;

struct Recorder {
    std::vector<std::string> events;
    std::vector<uint8_t> sound;
    size_t limit = 0;
    size_t busy_polls = 0;  // answers "queue full" this many times first

    FeederIo io() {
        FeederIo io;
        io.queued_chunks = [this] {
            if (busy_polls == 0) return size_t{0};
            --busy_polls;
            return k_feeder_queue_high;
        };
        io.enqueue = [this](const uint8_t* b, size_t n) {
            events.push_back("E" + std::to_string(n));
            sound.insert(sound.end(), b, b + n);
        };
        io.sleep = [this](std::chrono::milliseconds d) {
            events.push_back("S" + std::to_string(d.count()));
        };
        io.running = [this] { return events.size() < limit; };
        return io;
    }
};

std::vector<std::string> repeat(const std::string& e, int n) {
    return std::vector<std::string>(n, e);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(WaveFeeder, BlocksFourTimesThenTonesThenRestsAndRepeats) {
    const QByteArray text = setup_text("abc", "12345678");
    ASSERT_EQ(text.size(), 19);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.constData());
    std::vector<int16_t> blocks(6400);
    ASSERT_EQ(fsk_gen_data(bytes, 19, blocks.data(), 6400), 6400);
    audp_ptr tones(audp_create(k_audp_setup_mode));
    ASSERT_EQ(audp_set_data(tones.get(), bytes, 19), 0);

    // One round: 4 × (16 chunks of the block message), a pause after each
    // of the first three, the pause before the tones, 50 symbols of tones,
    // the 9 s rest; then the next round starts with the blocks.
    std::vector<std::string> round;
    for (int copy = 0; copy < 4; ++copy) {
        append(round, repeat("E800", 16));
        round.push_back("S1000");
    }
    append(round, repeat("E1600", 50));
    round.push_back("S9000");
    std::vector<std::string> want = round;
    append(want, repeat("E800", 3));

    Recorder r;
    r.limit = want.size() + 2;  // two back-pressure polls at the start
    r.busy_polls = 2;
    run_wave_feeder(r.io(), blocks.data(), 6400, tones.get());
    std::vector<std::string> expected = {"S1", "S1"};
    append(expected, want);
    EXPECT_EQ(r.events, expected);

    // What was queued is the block message four times, then the tones.
    const auto* block_bytes = reinterpret_cast<const uint8_t*>(blocks.data());
    for (int copy = 0; copy < 4; ++copy)
        ASSERT_TRUE(std::equal(block_bytes, block_bytes + 12800, r.sound.begin() + 12800 * copy))
            << copy;
    std::vector<int16_t> tone_samples(40000);
    audp_rewind(tones.get());
    ASSERT_EQ(audp_read(tones.get(), tone_samples.data(), 40000), 40000);
    const auto* tone_bytes = reinterpret_cast<const uint8_t*>(tone_samples.data());
    EXPECT_TRUE(std::equal(tone_bytes, tone_bytes + 80000, r.sound.begin() + 4 * 12800));
}

TEST(WaveFeeder, WithoutABlockMessageTheTonesPlayAlone) {
    audp_ptr tones(audp_create(k_audp_setup_mode));
    const uint8_t abc[] = {'a', 'b', 'c'};
    audp_set_data(tones.get(), abc, 3);
    std::vector<std::string> want = {"S1000", "S1000", "S1000"};  // the empty copies
    append(want, repeat("E1600", 18));
    want.push_back("S9000");
    Recorder r;
    r.limit = want.size();
    run_wave_feeder(r.io(), nullptr, 0, tones.get());
    EXPECT_EQ(r.events, want);
}

TEST(WaveFeeder, StopsAtOnceWhenNotRunning) {
    Recorder r;
    r.limit = 0;
    run_wave_feeder(r.io(), nullptr, 0, nullptr);
    EXPECT_TRUE(r.events.empty());
}

}  // namespace
