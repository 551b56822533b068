#pragma once
// The simulated camera's live video, handed to it as fast as the shaping
// relay carries it, with at most an embedded camera's send buffer of it
// waiting. Streaming flat out by itself on loopback, the camera would write
// into a socket that the kernel lets grow to megabytes, and every reply would
// queue behind many seconds of video: a backlog that the camera behind the
// namespaced link (whose send buffers are kept small) never builds, nor does
// any camera streaming at its encoder's pace.
//
//   device_peer camera(camera_args({"--frames", "0", "--frame-bytes", "1024"}));
//   impair_test::shaping_relay shaper(camera.port());
//   impair_test::camera_feed feed(camera, shaper, 1024);

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "net/support/device_peer.h"
#include "reliability/support/impair_shaper.h"

namespace impair_test {

class camera_feed {
public:
    // Bytes of video written but not yet taken by the link: the largest send
    // buffer of the namespaced camera.
    static constexpr long k_queued_limit = 64 * 1024;
    // How often the feed looks at what the link took: short beside the
    // link's delay, so the camera never idles for want of frames.
    static constexpr std::chrono::milliseconds k_poll{5};
    // How often it looks for the stream's start, which takes a round trip.
    static constexpr std::chrono::milliseconds k_start_poll{50};
    // The message header in front of every frame.
    static constexpr long k_frame_header = 16;

    // frame_bytes: the camera's --frame-bytes, media head included.
    camera_feed(session_test::device_peer& camera, const shaping_relay& link, long frame_bytes)
        : frame_wire_(k_frame_header + frame_bytes),
          thread_([this, &camera, &link] { feed(camera, link); }) {}
    ~camera_feed() { stop(); }
    // Hands the camera no more frames; once it returns, every frame the
    // camera will send has been asked for.
    void stop() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    camera_feed(const camera_feed&) = delete;
    camera_feed& operator=(const camera_feed&) = delete;

private:
    // False once the feed is to stop.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> g(lock_);
        return !wake_.wait_for(g, d, [this] { return stopping_; });
    }

    void feed(session_test::device_peer& camera, const shaping_relay& link) {
        // Frames handed over before the stream is open go nowhere and would
        // count as waiting for ever; the start's reply follows the opening.
        while (camera.messages("sent", 0x0101).empty())
            if (!pause(k_start_poll)) return;
        long written = 0;
        do {
            const long taken = link.to_phone().bytes;
            // Replies went through too, unasked for by the feed.
            written = std::max(written, taken);
            const long room = (k_queued_limit - (written - taken)) / frame_wire_;
            if (room > 0 && camera.send_line("video " + std::to_string(room)))
                written += room * frame_wire_;
        } while (pause(k_poll));
    }

    const long frame_wire_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts at once and uses the members above
};

}  // namespace impair_test
