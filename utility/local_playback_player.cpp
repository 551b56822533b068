/*
 * Facade of the local player. Each call copies the worker pointer under worker_lock_ and forwards
 * to local_playback_impl. With no worker, a call gives a neutral answer: false, 0, 0.0 or
 * k_util_err_state. The worker is stored only after its init succeeds and dropped only after its
 * uninit succeeds, so a refused uninit leaves the player usable.
 */
#include "utility/local_playback_player.h"

#include "utility/utility_errors.h"

local_playback_t::~local_playback_t() {
    std::shared_ptr<local_playback_impl> w = worker();
    // uninit is refused on the playback thread and inside a delivery. In that case the thread is
    // told to end through abandon rather than waited for.
    if (w && w->uninit() != 0) w->abandon();
}

int local_playback_t::init(const char* path, uint32_t* version, uint32_t* subversion,
                           uint64_t* duration, uint32_t* video_format, uint32_t* video_width,
                           uint32_t* video_height, uint32_t* video_frame_rate,
                           uint32_t* audio_format, uint32_t* audio_channels,
                           uint32_t* audio_sample_rate, char* name, char* serial,
                           _PLAYBACK_MODE mode) {
    // A second init while a worker is held is refused. The new worker is built outside the lock
    // and published only on success, so a failed init leaves no worker behind.
    if (worker()) return k_util_err_state;
    auto w = std::make_shared<local_playback_impl>();
    const int r = w->init(path, version, subversion, duration, video_format, video_width,
                          video_height, video_frame_rate, audio_format, audio_channels,
                          audio_sample_rate, name, serial, mode);
    if (r != 0) return r;
    std::lock_guard<std::mutex> g(worker_lock_);
    worker_ = std::move(w);
    return 0;
}

bool local_playback_t::get_one_frame(playback_frame_info_* frame) {
    auto w = worker();
    return w && w->get_one_frame(frame);
}

void local_playback_t::set_recv(callback_m* receiver) {
    if (auto w = worker()) w->set_recv(receiver);
}

bool local_playback_t::run(void (local_playback_impl::*op)()) {
    auto w = worker();
    if (!w) return false;
    ((*w).*op)();
    return true;
}

bool local_playback_t::start() {
    return run(&local_playback_impl::start);
}

bool local_playback_t::stop() {
    return run(&local_playback_impl::stop);
}

bool local_playback_t::pause() {
    return run(&local_playback_impl::pause);
}

bool local_playback_t::resume() {
    return run(&local_playback_impl::resume);
}

_PLAY_RATE local_playback_t::get_rate() {
    auto w = worker();
    return w ? w->get_rate() : 0;
}

void local_playback_t::set_rate(_PLAY_RATE rate) {
    if (auto w = worker()) w->set_rate(rate);
}

double local_playback_t::get_position() {
    auto w = worker();
    return w ? w->get_position() : 0.0;
}

void local_playback_t::set_position(double percent) {
    if (auto w = worker()) w->set_position(percent);
}

void local_playback_t::step_frame(_DIRECTION direction) {
    if (auto w = worker()) w->step_frame(direction);
}

int local_playback_t::uninit() {
    auto w = worker();
    if (!w) return k_util_err_state;
    if (const int r = w->uninit()) return r;
    std::lock_guard<std::mutex> g(worker_lock_);
    // Only this player's reference goes here; a copy taken by a call still running keeps that
    // worker alive until the call returns.
    worker_.reset();
    return 0;
}
