#pragma once
// Client side of the local player ("uid.impl.utility.local_playback"): plays
// a local recording by pushing its frames to a receiver from a playback
// thread (push mode) or by handing out one frame per call (pull mode).

#include <cstdint>

#include "bas/callback_m.h"
#include "bas/object_ref.h"
#include "utility/playback_frame_info.h"

enum _PLAYBACK_MODE : int32_t {
    PLAYBACK_MODE_PULL = 1,  // frames are taken with get_one_frame
    PLAYBACK_MODE_PUSH = 2,  // a playback thread delivers them to the receiver
};

// Pace of video in push mode: r > 0 divides the waits between video frames by
// r, 0 and negative values multiply them by the magnitude (0: no waits).
using _PLAY_RATE = int32_t;

enum _DIRECTION : int32_t {
    DIRECTION_BACK = 1,  // one frame back; any other value steps forward
    DIRECTION_FORWARD = 0,
};

struct local_playback_vtbl_t {
    vtbl_m hdr;
    int (*init)(void* obj, const char* path, uint32_t* version, uint32_t* subversion,
                uint64_t* duration, uint32_t* video_format, uint32_t* video_width,
                uint32_t* video_height, uint32_t* video_frame_rate, uint32_t* audio_format,
                uint32_t* audio_channels, uint32_t* audio_sample_rate, char* name, char* serial,
                _PLAYBACK_MODE mode);
    bool (*get_one_frame)(void* obj, playback_frame_info_* frame);
    void (*set_recv)(void* obj, callback_m* receiver);
    bool (*start)(void* obj);
    bool (*stop)(void* obj);
    bool (*pause)(void* obj);
    bool (*resume)(void* obj);
    _PLAY_RATE (*get_rate)(void* obj);
    void (*set_rate)(void* obj, _PLAY_RATE rate);
    double (*get_position)(void* obj);
    void (*set_position)(void* obj, double percent);
    void (*step_frame)(void* obj, _DIRECTION direction);
    int (*uninit)(void* obj);
};

// Operations of a player reference; Ref supplies vtbl() and x_self().
template <class Ref>
class local_playback_ix {
public:
    // Opens the recording and fills every out-parameter that is not null;
    // name and serial need zero-filled buffers of at least 68 bytes.
    int init(const char* path, uint32_t* version, uint32_t* subversion, uint64_t* duration,
             uint32_t* video_format, uint32_t* video_width, uint32_t* video_height,
             uint32_t* video_frame_rate, uint32_t* audio_format, uint32_t* audio_channels,
             uint32_t* audio_sample_rate, char* name, char* serial, _PLAYBACK_MODE mode) const {
        return v()->init(self(), path, version, subversion, duration, video_format, video_width,
                         video_height, video_frame_rate, audio_format, audio_channels,
                         audio_sample_rate, name, serial, mode);
    }
    // Pull mode: the next frame; the caller then owns its payload (mem_free).
    bool get_one_frame(playback_frame_info_* frame) const {
        return v()->get_one_frame(self(), frame);
    }
    void set_recv(callback_m* receiver) const { v()->set_recv(self(), receiver); }
    bool start() const { return v()->start(self()); }
    bool stop() const { return v()->stop(self()); }
    bool pause() const { return v()->pause(self()); }
    bool resume() const { return v()->resume(self()); }
    _PLAY_RATE get_rate() const { return v()->get_rate(self()); }
    void set_rate(_PLAY_RATE rate) const { v()->set_rate(self(), rate); }
    // Percent of the duration.
    double get_position() const { return v()->get_position(self()); }
    void set_position(double percent) const { v()->set_position(self(), percent); }
    void step_frame(_DIRECTION direction) const { v()->step_frame(self(), direction); }
    // Must not be called from the receiver.
    int uninit() const { return v()->uninit(self()); }

private:
    static const local_playback_vtbl_t* v() { return Ref::vtbl(); }
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class local_playback_r
    : public object_ix_ex<local_playback_r, local_playback_vtbl_t, registry_wait::yes>,
      public local_playback_ix<local_playback_r> {
public:
    static constexpr const char* k_uid = "uid.impl.utility.local_playback";
    using object_ix_ex::object_ix_ex;
};
