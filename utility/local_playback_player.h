#pragma once
// The registered local player: a facade that holds its worker from a
// successful init until uninit.

#include <memory>
#include <mutex>

#include "bas/bio_base.h"
#include "utility/local_playback.h"
#include "utility/local_playback_impl.h"

class local_playback_t : public bio_base_t<local_playback_t> {
public:
    local_playback_t() = default;
    // Runs uninit, so that a player released while it plays stops its thread.
    ~local_playback_t();

    int init(const char* path, uint32_t* version, uint32_t* subversion, uint64_t* duration,
             uint32_t* video_format, uint32_t* video_width, uint32_t* video_height,
             uint32_t* video_frame_rate, uint32_t* audio_format, uint32_t* audio_channels,
             uint32_t* audio_sample_rate, char* name, char* serial, _PLAYBACK_MODE mode);
    bool get_one_frame(playback_frame_info_* frame);
    void set_recv(callback_m* receiver);
    bool start();
    bool stop();
    bool pause();
    bool resume();
    _PLAY_RATE get_rate();
    void set_rate(_PLAY_RATE rate);
    double get_position();
    void set_position(double percent);
    void step_frame(_DIRECTION direction);
    int uninit();

private:
    // A copy for one call: the worker stays alive through it even when the
    // receiver releases the player meanwhile.
    std::shared_ptr<local_playback_impl> worker() {
        std::lock_guard<std::mutex> g(worker_lock_);
        return worker_;
    }

    // Runs op on the worker; false when there is none.
    bool run(void (local_playback_impl::*op)());

    std::mutex worker_lock_;
    std::shared_ptr<local_playback_impl> worker_;
};
