#pragma once
// Presentation times for the buffered frames of a live stream: one frame
// interval after the previous presentation, shortened when many frames wait
// and stretched when few do, never earlier than now. Arrivals are reported on
// the delivering thread, presentation times asked on the display thread.

#include <pthread.h>

#include <atomic>
#include <cstdint>

class display_pacer {
public:
    using clock_fn = int64_t (*)();

    // clock answers milliseconds; tests pass their own.
    explicit display_pacer(clock_fn clock = &display_pacer_now_ms);
    ~display_pacer();
    display_pacer(const display_pacer&) = delete;
    display_pacer& operator=(const display_pacer&) = delete;

    // Starts over for a new stream; a rate that is not positive is taken as
    // the default.
    void display_pacer_reset(int frame_rate);
    void display_pacer_on_frame(const int* type, const int* size);
    void display_pacer_next_time(const int* type, const int* size, long* time);
    // The paced frame interval in whole milliseconds.
    int display_pacer_interval() const;

    // Milliseconds of the monotonic clock.
    static int64_t display_pacer_now_ms();

    static constexpr int k_default_frame_rate = 11;

private:
    void display_pacer_construct();
    void run_statistics(uint32_t now);
    static bool counted(int type, int size);

    // Arrival side (delivering thread).
    uint32_t frames_counted_ = 0;
    uint32_t rate_start_ = 0;
    uint32_t last_arrival_ = 0;
    bool previous_type1_ = false;
    bool fresh_ = true;
    double peak_jitter_ = 0;

    // Written by the delivering thread, read by the display thread.
    std::atomic<double> frame_rate_{k_default_frame_rate};
    std::atomic<int> low_watermark_{0};
    std::atomic<int> high_watermark_{0};

    // Display side.
    int64_t last_presentation_ = 0;

    // Under lock_: the queue counters and the sample windows.
    mutable pthread_mutex_t lock_;
    int32_t queued_ = 0;
    int32_t queued_large_type1_ = 0;
    // Inter-arrival times since the last statistics run, kept as sums: the
    // standard deviation needs nothing else, and a stream that never starts a
    // new group of frames must not grow memory.
    int64_t interval_count_ = 0;
    double interval_sum_ = 0;  // whole milliseconds: exact far beyond any stream's life
    double interval_square_sum_ = 0;
    static constexpr int k_window = 10;
    double jitter_window_[k_window] = {};
    int jitter_count_ = 0;
    double rate_window_[k_window] = {};
    int rate_count_ = 0;

    clock_fn clock_;
};

// The live player's pacer, one per process.
extern display_pacer g_display_pacer;
