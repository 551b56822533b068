#pragma once
// The worker behind a local player: the reader of the recording, the pacing
// and the playback thread of push mode, the step cache and the pull queues.

#include <atomic>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "bas/callback.h"
#include "bas/ipc/event.h"
#include "bas/ipc/mutex.h"
#include "utility/local_playback.h"
#include "utility/owned_frame.h"
#include "utility/playback_manage.h"

class local_playback_impl : public std::enable_shared_from_this<local_playback_impl> {
public:
    // Waits the given milliseconds between two video frames. The default
    // waits on a clock and is cut short by uninit; tests give their own.
    using pacer_t = std::function<void(int ms)>;
    // Runs on the playback thread when it has found itself not paused and is
    // about to take the lock for its next read; tests hold the thread there.
    using before_read_t = std::function<void()>;

    // Frames pull mode reads ahead.
    static constexpr size_t k_pull_read_ahead = 40;
    // A longer gap between two video frames is a break in the recording,
    // not a pace to keep.
    static constexpr int64_t k_max_frame_wait_ms = 1000;

    explicit local_playback_impl(pacer_t pacer = {}, before_read_t before_read = {});
    ~local_playback_impl();
    local_playback_impl(const local_playback_impl&) = delete;
    local_playback_impl& operator=(const local_playback_impl&) = delete;

    // The object must be owned by a shared_ptr: the playback thread holds
    // one of its own.
    int init(const char* path, uint32_t* version, uint32_t* subversion, uint64_t* duration,
             uint32_t* video_format, uint32_t* video_width, uint32_t* video_height,
             uint32_t* video_frame_rate, uint32_t* audio_format, uint32_t* audio_channels,
             uint32_t* audio_sample_rate, char* name, char* serial, _PLAYBACK_MODE mode);

    bool get_one_frame(playback_frame_info_* frame);
    void set_recv(callback_m* receiver);
    void start();
    void stop();
    void pause();
    void resume();
    _PLAY_RATE get_rate() const;
    void set_rate(_PLAY_RATE rate);
    double get_position() const;
    void set_position(double percent);
    void step_frame(_DIRECTION direction);

    // Ends the playback thread and closes the recording. Refused (0x40b00001)
    // on the playback thread and inside a delivery, where it would wait for
    // itself or pull the reader from under the running delivery.
    int uninit();
    // For a release that cannot uninit (it runs inside a delivery): the
    // thread is told to end and left to finish on its own.
    void abandon();

private:
    void run();
    void pace(int ms);
    void deliver(playback_frame_info_* frame);
    void deliver_cache();
    void clear_pull_queues();
    bool on_own_thread() const;
    void signal_end();
    int64_t frame_wait(uint64_t time) const;

    std::unique_ptr<playback_manage_t> reader_;
    std::atomic<uint64_t> position_{0};
    std::atomic<uint64_t> previous_{0};
    uint64_t base_time_ = 0;
    uint64_t duration_ = 0;
    _PLAYBACK_MODE mode_ = PLAYBACK_MODE_PUSH;
    std::atomic<_PLAY_RATE> rate_{1};

    std::mutex receiver_lock_;
    bas::callback<void(playback_frame_info_*)> receiver_;

    std::deque<utility::owned_frame_t> step_cache_;
    // Pull state, per player.
    std::deque<utility::owned_frame_t> video_queue_;
    std::deque<utility::owned_frame_t> audio_queue_;
    bool end_of_file_ = false;
    bool stepping_ = false;  // a step is delivering (under the lock)
    // Counts the steps and seeks that moved the reader (under the lock); a
    // frame the thread read before such a move, and was still pacing when it
    // came, is dropped rather than played on from the old place.
    std::atomic<uint64_t> moves_{0};

    boost::thread thread_;
    mutex_r lock_;   // guards the reader, the caches and the queues
    event2_r wake_;  // wakes the paused playback thread

    pacer_t pacer_;
    before_read_t before_read_;
    std::mutex pace_lock_;
    std::condition_variable pace_cv_;

    std::atomic<bool> running_{true};
    std::atomic<bool> paused_{false};
};
