#include "render/display_pacer.h"

#include <gtest/gtest.h>

namespace {

int64_t g_now = 0;
int64_t fake_clock() {
    return g_now;
}

constexpr int k_video = 0;
constexpr int k_key = 1;
constexpr int k_small = 100;   // a type-1 piece that is not a picture
constexpr int k_large = 1000;  // a type-1 picture

class DisplayPacerTest : public ::testing::Test {
protected:
    void SetUp() override { g_now = 1'000'000; }

    void arrive(int type, int size, int64_t at) {
        g_now = at;
        pacer_.display_pacer_on_frame(&type, &size);
    }
    void arrive_n(int n, int type = k_video, int size = 2000) {
        for (int i = 0; i < n; ++i) arrive(type, size, g_now);
    }
    long take(int type = k_video, int size = 2000) {
        long t = -1;
        pacer_.display_pacer_next_time(&type, &size, &t);
        return t;
    }
    // Opens the measurements: the first statistics run after a reset only
    // starts them.
    void open_measurement() {
        arrive(k_key, k_small, g_now);
        arrive(k_video, 2000, g_now);
    }

    display_pacer pacer_{&fake_clock};
};

TEST_F(DisplayPacerTest, FirstFrameIsShownNowAndFewQueuedFramesStretchTheInterval) {
    arrive_n(3);
    const int64_t start = g_now;
    EXPECT_EQ(take(), start);
    // 3 queued at 11 frames per second: 90.9 ms x (1 + 0.03 x 7).
    EXPECT_EQ(take(), start + 110);
    // Presentation is never earlier than now.
    g_now += 5000;
    EXPECT_EQ(take(), g_now);
}

TEST_F(DisplayPacerTest, QueueLengthShortensTheInterval) {
    arrive_n(25);
    EXPECT_EQ(pacer_.display_pacer_interval(), 81);  // 90.9 x (1 - 0.02 x 5)

    pacer_.display_pacer_reset(11);
    arrive_n(7);
    arrive(k_key, k_large, g_now);
    EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(1000.0 / 11 * 0.91));
}

TEST_F(DisplayPacerTest, MeasuredRatesAreClampedToFiveAndThirty) {
    // 45 frames per second with even gaps (no jitter): 9 frames in 200 ms.
    open_measurement();
    const int64_t t0 = g_now;
    for (int i = 1; i <= 8; ++i) arrive(k_video, 2000, t0 + 20 * i);
    arrive(k_key, k_small, t0 + 180);
    arrive(k_video, 2000, t0 + 200);
    // 10 queued sits between the watermarks: the interval is the base.
    EXPECT_EQ(pacer_.display_pacer_interval(), 33);

    pacer_.display_pacer_reset(11);
    // Under 2 frames per second, even gaps: 2 frames in 1.5 s.
    open_measurement();
    const int64_t t1 = g_now;
    arrive(k_video, 2000, t1 + 500);
    arrive(k_key, k_small, t1 + 1000);
    arrive(k_video, 2000, t1 + 1500);
    // Rate 5 gives a base of 200 ms; 3 queued stretch it by 1.21.
    EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(200 * 1.21));
}

TEST_F(DisplayPacerTest, PeakJitterSetsTheWatermarks) {
    struct jitter_case {
        int gap;  // intervals {0, gap}: a deviation of gap / 2
        int low, high;
    };
    for (const jitter_case c : {jitter_case{500, 6, 30}, jitter_case{1800, 15, 60}}) {
        pacer_.display_pacer_reset(11);
        open_measurement();
        arrive(k_key, k_small, g_now);
        arrive(k_video, 2000, g_now + c.gap);
        // The measured rate is under 5: base 200 ms. Two frames are queued,
        // under the low watermark.
        EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(200 * (1 + 0.03 * (c.low - 2))))
            << c.gap;
        // Above the high watermark by 4.
        arrive_n(c.high + 4 - 2);
        EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(200 * (1 - 0.02 * 4))) << c.gap;
    }
}

TEST_F(DisplayPacerTest, EvenArrivalsLeaveTheWatermarksAlone) {
    open_measurement();
    const int64_t t0 = g_now;
    for (int i = 1; i <= 3; ++i) arrive(k_video, 2000, t0 + 50 * i);
    arrive(k_key, k_small, t0 + 200);
    arrive(k_video, 2000, t0 + 250);
    // 4 frames in 250 ms: 16 per second, a base of 62.5 ms. 5 queued are
    // under the default low watermark of 10 (a jitter-set one would be 2).
    EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(62.5 * 1.15));
    arrive_n(20);  // 25 queued: 5 over the default high watermark of 20
    EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(62.5 * 0.9));
}

TEST_F(DisplayPacerTest, SmallTypeOneFramesChangeNothing) {
    arrive_n(3);
    const int64_t start = g_now;
    EXPECT_EQ(take(), start);
    arrive_n(5, k_key, k_small);
    EXPECT_EQ(pacer_.display_pacer_interval(), 110);
    g_now += 7;
    EXPECT_EQ(take(k_key, k_small), g_now);
    EXPECT_EQ(take(k_key, 512), g_now);
    // The paced frame still follows the first presentation, not the small ones.
    EXPECT_EQ(take(), start + 110);
}

TEST_F(DisplayPacerTest, CountersNeverGoBelowZero) {
    // Frames taken out that were never reported (dropped from view, or
    // reported before a reset) must not make the queue look negative.
    EXPECT_EQ(take(), g_now);
    for (int i = 0; i < 5; ++i) take();
    for (int i = 0; i < 5; ++i) take(k_key, k_large);
    arrive_n(3);
    EXPECT_EQ(pacer_.display_pacer_interval(), 110);
    arrive(k_key, k_large, g_now);
    EXPECT_EQ(pacer_.display_pacer_interval(), static_cast<int>(1000.0 / 11));
}

TEST_F(DisplayPacerTest, RatesThatAreNotPositiveFallBackToTheDefault) {
    for (int rate : {0, -25}) {
        pacer_.display_pacer_reset(rate);
        arrive_n(3);
        EXPECT_EQ(pacer_.display_pacer_interval(), 110) << rate;
    }
    pacer_.display_pacer_reset(25);
    arrive_n(15);
    EXPECT_EQ(pacer_.display_pacer_interval(), 40);
}

TEST(DisplayPacerClock, IsMonotonicMilliseconds) {
    const int64_t a = display_pacer::display_pacer_now_ms();
    const int64_t b = display_pacer::display_pacer_now_ms();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
    // The process-wide pacer exists and answers now for its first frame.
    int type = 0, size = 2000;
    long t = 0;
    g_display_pacer.display_pacer_next_time(&type, &size, &t);
    EXPECT_GE(t, b);
}

}  // namespace
