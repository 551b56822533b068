#pragma once
// What the stream and command tests share: receivers that record every frame
// and answer they get, a session logged in to the simulated camera, and the
// camera's XML bodies read back from its log.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_proxy/command_census.h"
#include "device_proxy/support/session_fixture.h"
#include "utility/frame_data.h"

namespace session_test {

// One frame as a receiver saw it, copied during the call.
struct seen_frame {
    PROTO_FRAME_DATA_ record{};
    const void* record_at = nullptr;  // the record's address
    const void* data_at = nullptr;
    std::string bytes;  // the data, head included
    int code = 0;
    bool null_record = false;
};

// Records frames; the callbacks carry no strand, so they run inline as the
// call interface's do.
class frame_sink {
public:
    bas::callback<void(PROTO_FRAME_DATA_*, int)> live() {
        return bas::callback<void(PROTO_FRAME_DATA_*, int)>(
            [this](PROTO_FRAME_DATA_* f, int code) { add(f, code); });
    }
    bas::callback<void(bool, PROTO_FRAME_DATA_*, int)> playback() {
        return bas::callback<void(bool, PROTO_FRAME_DATA_*, int)>(
            [this](bool, PROTO_FRAME_DATA_* f, int code) { add(f, code); });
    }

    std::vector<seen_frame> frames() const {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }
    std::size_t size() const { return frames().size(); }
    bool wait_size(std::size_t n) const {
        return wait_until([&] { return size() >= n; });
    }

private:
    void add(PROTO_FRAME_DATA_* f, int code) {
        seen_frame s;
        s.code = code;
        s.null_record = f == nullptr;
        if (f) {
            std::memcpy(&s.record, f, sizeof(s.record));
            s.record_at = f;
            s.data_at = f->data;
            if (f->data && f->length) s.bytes.assign(static_cast<const char*>(f->data), f->length);
        }
        std::lock_guard<std::mutex> g(m_);
        frames_.push_back(s);
    }

    mutable std::mutex m_;
    std::vector<seen_frame> frames_;
};

// The answers an answer callback of signature void(R, int) gets.
template <class R>
class answer_log {
public:
    bas::callback<void(R, int)> callback() {
        return bas::callback<void(R, int)>([this](R r, int code) {
            std::lock_guard<std::mutex> g(m_);
            records_.push_back(r);
            codes_.push_back(code);
        });
    }
    std::vector<int> codes() const {
        std::lock_guard<std::mutex> g(m_);
        return codes_;
    }
    R record(std::size_t i) const {
        std::lock_guard<std::mutex> g(m_);
        return records_.at(i);
    }
    std::size_t size() const { return codes().size(); }
    bool wait_size(std::size_t n) const {
        return wait_until([&] { return size() >= n; });
    }

private:
    mutable std::mutex m_;
    std::vector<R> records_;
    std::vector<int> codes_;
};

// Result callbacks of void(int) and void(unsigned int).
class result_log {
public:
    bas::callback<void(int)> callback() {
        return bas::callback<void(int)>([this](int code) { codes_.add(code); });
    }
    bas::callback<void(unsigned int)> unsigned_callback() {
        return bas::callback<void(unsigned int)>(
            [this](unsigned int code) { codes_.add(static_cast<int>(code)); });
    }
    std::vector<int> codes() const { return codes_.values(); }
    std::size_t size() const { return codes_.size(); }
    bool wait_size(std::size_t n) const { return codes_.wait_size(n); }

private:
    event_log<int> codes_;
};

// A body the camera received, as text without its trailing NUL.
inline std::string body_text(const peer_message& m) {
    std::string out;
    for (std::size_t i = 0; i + 1 < m.body_hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(m.body_hex.substr(i, 2), nullptr, 16)));
    if (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// A session logged in to a camera without login exchange, in one version.
class camera_session {
public:
    camera_session(int version, std::vector<std::string> args = {})
        : peer(with_version(version, std::move(args))), version_(version) {}

    // False (with a test failure) when the camera could not start.
    bool start() {
        EXPECT_TRUE(peer.started()) << peer.error();
        if (!peer.started()) return false;
        f.log_in(peer.port(), version_);
        return !::testing::Test::HasFatalFailure();
    }
    pu_proxy_t* session() const { return f.session; }
    int version() const { return version_; }

    // Runs on the session strand and waits for it.
    template <class F>
    bool on_strand(F fn) {
        return run_on(f.session->get_strand(), fn);
    }

    device_peer peer;
    session_fixture f;

private:
    static std::vector<std::string> with_version(int version, std::vector<std::string> args) {
        std::vector<std::string> all{"--login", "none", "--proto", std::to_string(version)};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    int version_;
};

// Ends a command as the call interface does (close, release) and waits
// until nobody else holds it. Until then a delivery already under way on a
// worker thread may still reach its receivers, which their owner destroys
// right after this; the call interface's own slots give that guarantee
// above this layer.
template <class C>
bool end_command(C* command) {
    command->retain();
    command->close();
    command->release();
    const bool let_go = wait_until([&] { return command->ref_count() == 1; });
    command->release();
    return let_go;
}

// Every command made during a test is gone once its users let go and the
// session has ended.
inline bool commands_back_to(int64_t before) {
    return wait_until([&] { return device_commands_alive() <= before; });
}

}  // namespace session_test
