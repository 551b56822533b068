#pragma once
// What the stream, control and playback call tests share: a LAN login to
// the simulated camera, the bodies the camera received, receivers of the
// application's frame functions that copy every frame during the call, and a
// frame of talk to send.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/support/strand_count.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"

namespace sdk_test {

using session_test::device_peer;
using session_test::peer_message;

inline const char* const k_user = "admin";
inline const char* const k_password = "12345";
inline const char* const k_sn = "QV0123456789A";

// A camera that checks the test credentials, with the given extra options.
inline std::vector<std::string> camera_args(std::vector<std::string> extra = {}) {
    std::vector<std::string> all{"--proto", "2", "--user", k_user, "--password", k_password};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// Logged in over the LAN; logs out at the end unless the test already has.
class lan_device {
public:
    explicit lan_device(const device_peer& peer) : lan_device("127.0.0.1", peer.port()) {}
    // The camera reached at host:port, through whatever lies between.
    lan_device(const char* host, uint16_t port) {
        EXPECT_EQ(
            sdk_device_login_lan(host, port, k_sn, k_user, k_password, AUTH_TYPE_DEFAULT, &handle),
            SDK_OK);
    }
    ~lan_device() {
        if (handle) sdk_device_logout(handle);
    }
    lan_device(const lan_device&) = delete;
    lan_device& operator=(const lan_device&) = delete;

    sdk_device_handle handle = nullptr;
};

// A body the camera received, as text without its trailing NUL.
inline std::string body_text(const peer_message& m) {
    std::string out;
    for (std::size_t i = 0; i + 1 < m.body_hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(m.body_hex.substr(i, 2), nullptr, 16)));
    if (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// One call of a frame function.
struct seen_call {
    _FRAME_DATA record{};
    bool null_frame = false;
    bool flag = false;
    unsigned error = 0;
    std::string bytes;  // the data, head included
};

// The receiver behind a user pointer. An optional action runs inside the
// call, after the frame is recorded.
class frame_receiver {
public:
    static void live(void* user, _FRAME_DATA* f, unsigned error) {
        static_cast<frame_receiver*>(user)->add(false, f, error);
    }
    static void playback(void* user, bool flag, _FRAME_DATA* f, unsigned error) {
        static_cast<frame_receiver*>(user)->add(flag, f, error);
    }

    std::vector<seen_call> calls() const {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }
    std::size_t size() const { return calls().size(); }
    bool wait_size(std::size_t n) const {
        return test_support::wait_until([&] { return size() >= n; });
    }

    void (*inside)(frame_receiver*) = nullptr;
    sdk_stream_handle stream = nullptr;
    int inside_result = 1;

private:
    void add(bool flag, _FRAME_DATA* f, unsigned error) {
        seen_call s;
        s.flag = flag;
        s.error = error;
        s.null_frame = f == nullptr;
        if (f) {
            std::memcpy(&s.record, f, sizeof s.record);
            if (f->data && f->length) s.bytes.assign(static_cast<const char*>(f->data), f->length);
        }
        {
            std::lock_guard<std::mutex> g(m_);
            calls_.push_back(s);
        }
        if (inside) inside(this);
    }

    mutable std::mutex m_;
    std::vector<seen_call> calls_;
};

// Closes a stream handle at the end of its scope, so that a test stopped by
// a failed assertion leaves no function pointing at a receiver that is gone.
// Declared after the receivers it protects.
class stream_guard {
public:
    explicit stream_guard(int (*close)(sdk_stream_handle)) : close_(close) {}
    ~stream_guard() {
        if (handle) close_(handle);
    }
    stream_guard(const stream_guard&) = delete;
    stream_guard& operator=(const stream_guard&) = delete;

    sdk_stream_handle handle = nullptr;

private:
    int (*close_)(sdk_stream_handle);
};

// A frame of talk as the application hands it over: a 16-byte media head
// of sound and 32 bytes of 0x5a. Points into itself, so it stays put.
struct talk_frame {
    talk_frame() {
        std::memset(bytes, 0x5a, sizeof bytes);
        std::memset(&frame, 0, sizeof frame);
        frame.head.source = 4;
        frame.data = bytes;
        frame.length = sizeof bytes;
    }
    talk_frame(const talk_frame&) = delete;
    talk_frame& operator=(const talk_frame&) = delete;

    char bytes[16 + 32];
    _FRAME_DATA frame;
};

// Every session and stream the test made is gone once its logout has run.
class StreamCallsBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        strands_before_ = asio_svc_get()->strand_count();
    }
    void TearDown() override {
        EXPECT_TRUE(test_support::strands_back_to(strands_before_))
            << "a session outlived its logout";
    }

    int64_t strands_before_ = 0;
};

}  // namespace sdk_test
