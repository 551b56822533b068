// The phone's audio output and input logic: chunks in, one chunk or silence
// per buffer out, the waiting limit, and the microphone's buffer size. No
// audio device is opened here (the driver named does not exist), so the
// test alone drives the output's callback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/live/player/QVAudioPlayer.h"
#include "app/live/player/QVAudioRecorder.h"

using namespace qv::player;

namespace {

class AudioLogic : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); }
};

std::vector<uint8_t> chunk(int n, uint8_t v) {
    return std::vector<uint8_t>(n, v);
}

}  // namespace

TEST_F(AudioLogic, EmptyRingPlaysSilenceAndChunksPlayWhole) {
    QVAudioPlayer p(16, 8000, 1);
    p.start();
    std::vector<uint8_t> buf(QVAudioPlayer::k_buffer_bytes, 0xEE);
    EXPECT_EQ(p.refill(buf.data(), 0), 320);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 320), chunk(320, 0));
    // The largest decoded chunk (AAC, 4096 bytes) fits one buffer whole.
    const auto aac = chunk(4096, 7);
    p.enqueueData(aac.data(), aac.size());
    EXPECT_EQ(p.refill(buf.data(), 320), 4096);
    EXPECT_EQ(buf, aac);
}

TEST_F(AudioLogic, AtMostTwoHundredAndOneChunksWait) {
    QVAudioPlayer p(16, 8000, 1);
    p.start();
    const auto c = chunk(320, 1);
    for (int i = 0; i < 201; ++i) p.enqueueData(c.data(), c.size());
    EXPECT_EQ(p.waiting(), 201);
    p.enqueueData(c.data(), c.size());
    EXPECT_EQ(p.waiting(), 201);  // dropped
    std::vector<uint8_t> buf(QVAudioPlayer::k_buffer_bytes);
    p.refill(buf.data(), 0);
    p.enqueueData(c.data(), c.size());
    EXPECT_EQ(p.waiting(), 201);  // accepted after one was played
}

TEST_F(AudioLogic, ChunksOutsideRunningAreDroppedAndStopEmpties) {
    QVAudioPlayer p(16, 8000, 1);
    const auto c = chunk(320, 1);
    p.enqueueData(c.data(), c.size());
    EXPECT_EQ(p.waiting(), 0);  // before start
    p.startWithEmptyDataSize(320);
    EXPECT_TRUE(p.IsRunning());
    p.enqueueData(c.data(), c.size());
    EXPECT_EQ(p.waiting(), 1);
    p.stop();
    EXPECT_EQ(p.waiting(), 0);
    p.enqueueData(c.data(), c.size());
    EXPECT_EQ(p.waiting(), 0);  // after stop
    // Stopped, a buffer is zeroed at its head and keeps its size.
    std::vector<uint8_t> buf(QVAudioPlayer::k_buffer_bytes, 0xEE);
    EXPECT_EQ(p.refill(buf.data(), 1000), 1000);
    EXPECT_EQ(buf[319], 0);
    EXPECT_EQ(buf[320], 0xEE);
}

TEST_F(AudioLogic, RecorderBuffersOfTwentyMilliseconds) {
    EXPECT_EQ(QVAudioRecorder::ComputeRecordBufferSize(QVAudioRecorder::record_format(), 0.02f),
              320);
    audio_stream_description packets;  // no frame size: whole packets
    packets.sample_rate = 8000;
    packets.bytes_per_packet = 33;
    packets.frames_per_packet = 160;
    EXPECT_EQ(QVAudioRecorder::ComputeRecordBufferSize(packets, 0.02f), 33);
    EXPECT_EQ(QVAudioRecorder::ComputeRecordBufferSize(packets, 0.001f), 33);  // at least one
    packets.bytes_per_packet = 0;
    EXPECT_EQ(QVAudioRecorder::ComputeRecordBufferSize(packets, 0.04f, 50), 100);

    std::vector<int> sizes;
    QVAudioRecorder r([&](const void*, int n) { sizes.push_back(n); });
    EXPECT_EQ(r.buffer_bytes(), 320);
    const auto pcm = chunk(700, 3);
    r.recorded(pcm.data(), 700);  // not running: nothing
    EXPECT_TRUE(sizes.empty());
    r.start();
    r.recorded(pcm.data(), 700);
    EXPECT_EQ(sizes, (std::vector<int>{320, 320}));
    r.stop();
    r.recorded(pcm.data(), 700);
    EXPECT_EQ(sizes.size(), 2u);  // a stopped recorder delivers nothing more
}
