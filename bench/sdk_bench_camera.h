#pragma once
// The simulated camera with a LAN login made through the interface, and the
// live streams the stream benchmarks open on it through the interface too.

#include <cstring>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "tests/net/support/device_peer.h"

namespace sdk_bench {

inline const char* const k_user = "admin";
inline const char* const k_password = "12345";
inline const char* const k_sn = "QV0123456789A";

// A camera process that checks the credentials above, and a session logged
// in to it; ok() is false when either could not be had.
class camera_login {
public:
    camera_login() : peer_({"--proto", "2", "--user", k_user, "--password", k_password}) {
        if (sdk_init() != SDK_OK || !peer_.started()) return;
        if (sdk_device_login_lan("127.0.0.1", peer_.port(), k_sn, k_user, k_password,
                                 AUTH_TYPE_DEFAULT, &device_) != SDK_OK)
            device_ = nullptr;
    }
    ~camera_login() {
        if (device_) sdk_device_logout(device_);
    }
    camera_login(const camera_login&) = delete;
    camera_login& operator=(const camera_login&) = delete;

    bool ok() const { return device_ != nullptr; }
    sdk_device_handle device() const { return device_; }
    const session_test::device_peer& peer() const { return peer_; }

private:
    session_test::device_peer peer_;
    sdk_device_handle device_ = nullptr;
};

// Started live streams of one device, closed when this goes (declare it
// after the login it uses, so that it goes first).
class live_streams {
public:
    live_streams() = default;
    ~live_streams() {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) it->close(it->handle);
    }
    live_streams(const live_streams&) = delete;
    live_streams& operator=(const live_streams&) = delete;

    // A started video viewer of channel's main stream; null on failure.
    sdk_stream_handle video(sdk_device_handle device, int channel, sdk_frame_callback fn,
                            void* user) {
        _OPEN_VIDEO_PARAM p;
        std::memset(&p, 0, sizeof p);  // reserved all zero: frames are bound
        p.channel = channel;
        p.video_type = 1;
        p.callback = fn;
        p.user = user;
        sdk_stream_handle s = nullptr;
        if (sdk_video_open(device, &p, &s) != SDK_OK) return nullptr;
        open_.push_back({s, &sdk_video_close});
        _OPEN_VIDEO_RES res;
        return sdk_video_start(s, &res) == SDK_OK ? s : nullptr;
    }

    // A started audio listener of channel; null on failure.
    sdk_stream_handle audio(sdk_device_handle device, int channel, sdk_frame_callback fn,
                            void* user) {
        const _OPEN_AUDIO_PARAM p{channel, fn, user};
        _OPEN_AUDIO_RES res;
        sdk_stream_handle s = nullptr;
        if (sdk_audio_open(device, &p, &res, &s) != SDK_OK) return nullptr;
        open_.push_back({s, &sdk_audio_close});
        return sdk_audio_start(s) == SDK_OK ? s : nullptr;
    }

private:
    struct stream_t {
        sdk_stream_handle handle;
        int (*close)(sdk_stream_handle);
    };
    std::vector<stream_t> open_;
};

}  // namespace sdk_bench
