/*
 * Schedules presentation times for video frames from their arrival pattern. display_pacer_on_frame
 * stamps each arrival, sums the gaps between arrivals and counts frames queued for display; when a
 * type-1 frame is followed by a video frame, run_statistics turns the gaps into a jitter sample
 * and the counted frames into a rate sample. Peak jitter sets the watermarks and mean rate sets
 * frame_rate_. display_pacer_next_time spaces counted frames by display_pacer_interval and takes
 * them off the queue counts, which lock_ guards with the gap sums.
 */
#include "render/display_pacer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "render/auto_lock.h"
#include "utility/frame_data.h"

namespace {

constexpr int k_default_low_watermark = 10;
constexpr int k_default_high_watermark = 20;
// Type-1 frames up to this size are parameter sets and small pieces of a key
// frame, not pictures of their own.
constexpr int k_large_type1_bytes = 512;
constexpr double k_min_rate = 5;
constexpr double k_max_rate = 30;
constexpr int k_low_watermark_max = 15;
constexpr int k_high_watermark_min = 10;
constexpr int k_high_watermark_max = 60;
constexpr int k_jitter_step_ms = 100;
// Queue length around which queued key frames start to shorten the interval,
// and how many frames past it still count.
constexpr int k_large_queue_base = 5;
constexpr int k_large_queue_span = 10;
constexpr double k_large_factor = 0.03;
constexpr double k_low_factor = 0.03;
constexpr double k_high_factor = 0.02;

// When full, the oldest value at index 0 is shifted out before appending: capacity 3 holding a,b,c
// plus d gives b,c,d.
void push_window(double* window, int* count, int capacity, double value) {
    if (*count == capacity) {
        std::copy(window + 1, window + capacity, window);
        --*count;
    }
    window[(*count)++] = value;
}

}  // namespace

display_pacer g_display_pacer;

display_pacer::display_pacer(clock_fn clock) : clock_(clock) {
    display_pacer_construct();
}

display_pacer::~display_pacer() {
    display_pacer_reset(k_default_frame_rate);
    pthread_mutex_destroy(&lock_);
}

// The mutex is initialised first because the reset takes it.
void display_pacer::display_pacer_construct() {
    pthread_mutex_init(&lock_, nullptr);
    display_pacer_reset(k_default_frame_rate);
}

int64_t display_pacer::display_pacer_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A 300-byte type-1 frame is not counted; a video frame always is.
bool display_pacer::counted(int type, int size) {
    return type == k_video_frame_type || (type == k_key_frame_type && size > k_large_type1_bytes);
}

void display_pacer::display_pacer_reset(int frame_rate) {
    {
        CAutoLockCS guard(&lock_);
        queued_ = 0;
        queued_large_type1_ = 0;
        interval_count_ = 0;
        interval_sum_ = 0;
        interval_square_sum_ = 0;
        jitter_count_ = 0;
        rate_count_ = 0;
    }
    peak_jitter_ = 0;
    frames_counted_ = 0;
    rate_start_ = 0;
    last_arrival_ = 0;
    last_presentation_ = 0;
    previous_type1_ = false;
    fresh_ = true;
    // A stream without a known rate would otherwise give an infinite interval.
    frame_rate_ = frame_rate > 0 ? frame_rate : k_default_frame_rate;
    low_watermark_ = k_default_low_watermark;
    high_watermark_ = k_default_high_watermark;
}

void display_pacer::display_pacer_on_frame(const int* type, const int* size) {
    const int t = type ? *type : -1;
    const int sz = size ? *size : 0;
    const uint32_t now = static_cast<uint32_t>(clock_());
    // A zero last arrival marks the first frame, so no gap is recorded for it.
    if (last_arrival_ != 0) {
        // The unsigned difference survives clock wrap: last 0xFFFFFFF0 and now 0x10 give a gap of
        // 32.
        const double gap = static_cast<uint32_t>(now - last_arrival_);
        CAutoLockCS guard(&lock_);
        ++interval_count_;
        interval_sum_ += gap;
        interval_square_sum_ += gap * gap;
    }
    last_arrival_ = now;
    const bool is_counted = counted(t, sz);
    if (is_counted) {
        if (rate_start_ == 0) {
            frames_counted_ = 0;
            rate_start_ = now;
        }
        ++frames_counted_;
    }
    // Statistics run once per type-1-to-video transition, not per frame.
    if (previous_type1_ && t == k_video_frame_type) run_statistics(now);
    previous_type1_ = t == k_key_frame_type;
    CAutoLockCS guard(&lock_);
    if (t == k_key_frame_type && sz > k_large_type1_bytes) ++queued_large_type1_;
    if (is_counted) ++queued_;
}

// Jitter is the population deviation of the gaps since the last run: gaps 40 and 60 give mean 50,
// variance 5200/2 - 2500 = 100, deviation 10. The first run after a reset discards its gaps and
// only starts the rate period.
void display_pacer::run_statistics(uint32_t now) {
    CAutoLockCS guard(&lock_);
    if (!fresh_ && interval_count_ > 0) {
        const double n = static_cast<double>(interval_count_);
        const double mean = interval_sum_ / n;
        const double variance = interval_square_sum_ / n - mean * mean;
        const double deviation = variance > 0 ? std::sqrt(variance) : 0.0;
        // A zero deviation is not stored, so it pushes no older sample out of the window.
        if (deviation != 0) push_window(jitter_window_, &jitter_count_, k_window, deviation);
    }
    interval_count_ = 0;
    interval_sum_ = 0;
    interval_square_sum_ = 0;

    if (fresh_) {
        frames_counted_ = 0;
        rate_start_ = now;
    } else if (now != rate_start_ && rate_start_ != 0) {
        const uint32_t elapsed = now - rate_start_;
        // Rate is counted frames per 1000 clock units, clamped to 5..30: 12 frames over 1000 gives
        // 12, over 400 gives 30.
        const double rate = std::clamp(frames_counted_ * 1000.0 / elapsed, k_min_rate, k_max_rate);
        push_window(rate_window_, &rate_count_, k_window, rate);
        frames_counted_ = 0;
        rate_start_ = now;
    }

    peak_jitter_ =
        jitter_count_ ? *std::max_element(jitter_window_, jitter_window_ + jitter_count_) : 0.0;
    // Peak 250 gives k=2, low 6, high 30; peak 700 gives low 15 and high 60 after the caps. With
    // no jitter the watermarks keep their values.
    if (peak_jitter_ != 0) {
        const int64_t k = static_cast<int64_t>(std::min(peak_jitter_, 1e9)) / k_jitter_step_ms;
        low_watermark_ = static_cast<int>(std::min<int64_t>(2 * (k + 1), k_low_watermark_max));
        high_watermark_ = static_cast<int>(
            std::clamp<int64_t>(10 * (k + 1), k_high_watermark_min, k_high_watermark_max));
    }

    if (rate_count_ > 0) {
        double sum = 0;
        for (int i = 0; i < rate_count_; ++i) sum += rate_window_[i];
        const double mean = sum / rate_count_;
        if (mean != 0) frame_rate_ = mean;
    }
    fresh_ = false;
}

// Base is 1000/rate, 40 at 25. Queued large type-1 frames shorten it: 10 queued gives
// 40*(1-0.15)=34. Below the low watermark it grows: low 6 with 2 queued gives 44. Above the high
// watermark it shrinks: 35 queued over 30 gives 36; in between it stays 40.
int display_pacer::display_pacer_interval() const {
    const double base = 1000.0 / frame_rate_.load();
    int32_t queued = 0;
    int32_t large = 0;
    {
        CAutoLockCS guard(&lock_);
        queued = queued_;
        large = queued_large_type1_;
    }
    const int low = low_watermark_.load();
    const int high = high_watermark_.load();
    double interval = 0;
    if (large != 0) {
        const int n = std::clamp(queued - k_large_queue_base, 0, k_large_queue_span);
        interval = base * (1 - k_large_factor * n);
    } else if (low - queued >= 1) {
        interval = base * (1 + k_low_factor * (low - queued));
    } else {
        const int n = std::max(queued - high, 0);
        interval = base * (1 - k_high_factor * n);
    }
    // A very long queue would give a negative interval; now is the earliest
    // presentation anyway.
    return interval > 0 ? static_cast<int>(std::min(interval, static_cast<double>(INT_MAX))) : 0;
}

void display_pacer::display_pacer_next_time(const int* type, const int* size, long* time) {
    const int t = type ? *type : -1;
    const int sz = size ? *size : 0;
    const int64_t now = clock_();
    long answer = static_cast<long>(now);
    // The first call returns now and starts the schedule without touching the queue counts;
    // uncounted frames also get now and leave everything unchanged.
    if (last_presentation_ == 0) {
        last_presentation_ = now;
    } else if (counted(t, sz)) {
        // A frame already late goes out now instead of at a past slot, so the schedule never falls
        // behind the clock.
        const int64_t next = std::max(last_presentation_ + display_pacer_interval(), now);
        answer = static_cast<long>(next);
        last_presentation_ = next;
        CAutoLockCS guard(&lock_);
        // Counters never go below 0: frames reported before a reset may still
        // be taken out after it.
        if (t == k_key_frame_type && sz > k_large_type1_bytes && queued_large_type1_ > 0)
            --queued_large_type1_;
        if (queued_ > 0) --queued_;
    }
    if (time) *time = answer;
}
