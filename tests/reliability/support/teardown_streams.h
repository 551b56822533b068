#pragma once
// The application's side of a live or playback stream for the teardown-race
// tests: the user behind a stream handle, opening the stream kinds, a cycle
// that closes one beside a witness stream, and the camera's frames fed on
// request.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <ios>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device_proxy/session_errors.h"
#include "net/support/device_peer.h"
#include "reliability/support/teardown_close.h"
#include "reliability/support/teardown_probe.h"
#include "sdk/sdk.h"
#include "sdk/sdk_codes.h"

namespace teardown_test {

// Frames a witness stream of the same session must see after a close
// before the closed stream is judged: by then every frame that came before
// them has been handed out.
inline constexpr int k_frames_after_close = 20;

// Frames of a stream before it is closed; a stream closed from inside its
// function sees the one it closes in.
inline int frames_before_close(close_way way) {
    return way == close_way::inside ? 1 : 3;
}

// A stream closed from inside its function may be closed before its start
// has returned (a listener hears the shared sound from its open on); the
// start then finds the handle empty, or the stream closed under it.
inline ::testing::AssertionResult started(close_way way, int result) {
    if (result == SDK_OK) return ::testing::AssertionSuccess();
    if (way == close_way::inside && (result == SDK_ERR_NO_OBJECT ||
                                     result == sdk_masked(static_cast<int>(k_err_command_closed))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "start answered 0x" << std::hex << result;
}

// Feeds the camera's standard input with its lines in turn, one every
// millisecond or so, until the end of its scope: frames keep coming, and
// never pile up in the connection faster than the session can take them.
class pump {
public:
    pump(session_test::device_peer& peer, std::vector<std::string> lines)
        : thread_([this, &peer, lines] {
              for (std::size_t i = 0; !stop_.load() && peer.send_line(lines[i % lines.size()]); ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }) {}
    ~pump() {
        stop_.store(true);
        thread_.join();
    }
    pump(const pump&) = delete;
    pump& operator=(const pump&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// How long the function of a stream closed under its frames works on each
// one, as an application's takes a moment: a close that does not wait for
// the one running is then caught in the act.
inline constexpr std::chrono::microseconds k_frame_work{200};

// One stream handle and the function behind it. A listener hears the shared
// sound from its open on, so frames may reach the function before the open
// has handed out the handle: the handle is published atomically, and the
// function closes only once it is there.
struct stream_user {
    int (*close)(sdk_stream_handle) = nullptr;
    int (*stop)(sdk_stream_handle) = nullptr;
    std::atomic<sdk_stream_handle> handle{nullptr};
    close_probe probe;
    // Set before the stream is opened: a frame closes the stream; with
    // at_end only the end-of-file record of a playback does. inside, when
    // set, is called once instead of the close, and the stream stays open.
    std::atomic<bool> close_inside{false};  // may be armed while frames flow
    bool at_end = false;
    std::function<int()> inside;
    std::atomic<bool> inside_done{false};
    std::atomic<int> inside_result{1};  // 1 until the call inside has returned
    // Calls that reported a failure (a null frame), and media frames that
    // came after one: a failed stream delivers nothing more.
    std::atomic<int> failures{0};
    std::atomic<int> frames_after_failure{0};
    std::atomic<unsigned> sum{0};
    // Set before the stream is opened: the time the function spends on each
    // frame (none unless a test asks for it).
    std::chrono::microseconds frame_work{0};

    // A stop racing the close ran before it, was ended by it, or found the
    // handle empty.
    static bool stop_answer_ok(int r) {
        return r == SDK_OK || r == SDK_ERR_NO_OBJECT ||
               r == sdk_masked(static_cast<int>(k_err_command_closed));
    }

    static void live(void* user, _FRAME_DATA* f, unsigned error) {
        static_cast<stream_user*>(user)->on_frame(f, error);
    }
    static void playback(void* user, bool, _FRAME_DATA* f, unsigned error) {
        static_cast<stream_user*>(user)->on_frame(f, error);
    }

private:
    void on_frame(_FRAME_DATA* f, unsigned error) {
        auto call = probe.enter();
        if (!f || error != 0)
            failures.fetch_add(1);
        else if (failures.load() > 0)
            frames_after_failure.fetch_add(1);
        if (f && f->data) sum.fetch_add(touch_bytes(f->data, f->length));
        if (frame_work.count() > 0) std::this_thread::sleep_for(frame_work);
        const sdk_stream_handle h = handle.load();
        const bool end_of_file = f && error == 0 && f->length == 0;
        if (close_inside && (!at_end || end_of_file) && h && !inside_done.exchange(true)) {
            if (inside) {
                inside_result.store(inside());
            } else {
                call.closes_here();
                probe.closing();
                inside_result.store(close(h));
                probe.closed();
            }
        }
    }
};

// Opening a stream for u: its close and stop calls are set, and its handle
// is published as soon as the open has made it.
inline int open_video(sdk_device_handle device, stream_user& u) {
    _OPEN_VIDEO_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.video_type = 1;
    p.callback = &stream_user::live;
    p.user = &u;
    u.close = &sdk_video_close;
    u.stop = &sdk_video_stop;
    sdk_stream_handle h = nullptr;
    if (const int r = sdk_video_open(device, &p, &h)) return r;
    u.handle.store(h);
    // Frames of the shared stream may reach the function, and close the
    // stream, before the start has returned.
    return bounded([&] {
        _OPEN_VIDEO_RES res;
        return sdk_video_start(h, &res);
    });
}

inline int open_audio(sdk_device_handle device, stream_user& u) {
    const _OPEN_AUDIO_PARAM p{0, &stream_user::live, &u};
    _OPEN_AUDIO_RES res;
    u.close = &sdk_audio_close;
    u.stop = &sdk_audio_stop;
    sdk_stream_handle h = nullptr;
    if (const int r = bounded([&] { return sdk_audio_open(device, &p, &res, &h); })) return r;
    u.handle.store(h);
    return sdk_audio_start(h);
}

inline int open_playback(sdk_device_handle device, const char* file, stream_user& u) {
    _PLAYBACK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.play_mode = 1;
    std::strcpy(p.file_name, file);
    p.callback = &stream_user::playback;
    p.user = &u;
    u.close = &sdk_playback_close;
    _PLAYBACK_RES res;
    sdk_stream_handle h = nullptr;
    const int r = bounded([&] { return sdk_playback_open(device, &p, &res, &h); });
    u.handle.store(h);
    return r;
}

inline void close_stream(stream_user& u, close_way way) {
    close_handle(u, way);
}

// Starts u's stream (open, given u) and closes it the given way once its
// first frames came. Call through ASSERT_NO_FATAL_FAILURE.
inline void open_and_close(stream_user& u, close_way way,
                           const std::function<int(stream_user&)>& open) {
    ASSERT_TRUE(started(way, open(u)));
    ASSERT_TRUE(u.probe.wait_calls(frames_before_close(way)));
    close_stream(u, way);
}

// The same beside a witness, a stream of the same session that stays open:
// once the witness has had more frames, every frame that came before them
// has been handed out, and none of them reached u after its close.
inline void close_beside_witness(stream_user& u, close_way way,
                                 const std::function<int(stream_user&)>& open,
                                 const stream_user& witness) {
    ASSERT_NO_FATAL_FAILURE(open_and_close(u, way, open));
    const int seen = witness.probe.calls();
    ASSERT_TRUE(witness.probe.wait_calls(seen + k_frames_after_close));
    EXPECT_EQ(u.probe.late(), 0);
}

// The witness closes in its turn, having had no failure.
inline void close_witness(stream_user& witness) {
    witness.probe.closing();
    EXPECT_EQ(witness.close(witness.handle), SDK_OK);
    witness.probe.closed();
    EXPECT_EQ(witness.failures.load(), 0);
}

// Every cycle's user, alive to the end of the test, so that a frame
// function called late lands in its probe rather than in freed memory.
class stream_users {
public:
    stream_user& next(close_way way) {
        users_.push_back(std::make_unique<stream_user>());
        users_.back()->close_inside = way == close_way::inside;
        return *users_.back();
    }
    void expect_none_late() const {
        for (std::size_t i = 0; i < users_.size(); ++i)
            EXPECT_EQ(users_[i]->probe.late(), 0) << "cycle " << i;
    }

private:
    std::vector<std::unique_ptr<stream_user>> users_;
};

}  // namespace teardown_test
