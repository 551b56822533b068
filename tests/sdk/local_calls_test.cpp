// Local recording and playback through the interface, and the LAN search
// calls against the simulated camera on loopback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lansearch/support/responder.h"
#include "lansearch/support/search_fixture.h"
#include "sdk/sdk.h"
#include "sdk/support/local_recording.h"
#include "tests/support/packed_value.h"
#include "utility/lan_search_wire.h"

namespace {

// mkdtemp rewrites the template in place. When it fails, the tests fall back to /tmp itself.
std::string temp_dir() {
    char path[] = "/tmp/qv_sdk_local_XXXXXX";
    return ::mkdtemp(path) ? path : "/tmp";
}

using sdk_test::live_frame;

struct frame_log {
    // A frame with zero length, null data and valid unset marks the end of playback and is counted
    // in ends. Every other frame's bytes are stored in arrival order.
    static void on_frame(void* user, _PLAYBACK_FRAME* frame) {
        auto* self = static_cast<frame_log*>(user);
        std::lock_guard<std::mutex> g(self->m);
        const int32_t length = frame->length;
        const char* data = frame->data;
        if (length == 0 && !data && !frame->valid) {
            ++self->ends;
        } else {
            self->payloads.emplace_back(data, data + length);
        }
        self->cv.notify_all();
    }
    bool wait_end() {
        std::unique_lock<std::mutex> g(m);
        // Waits up to 20 seconds for an end marker; returns false if none arrives in time.
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return ends > 0; });
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> payloads;
    int ends = 0;
};

_LOCAL_RECORD_PARAM record_param(const std::string& path) {
    _LOCAL_RECORD_PARAM p = sdk_test::local_record_param(path);
    // The serial and name set here are checked against what playback reads back from the file
    // header.
    std::snprintf(p.device_sn, sizeof p.device_sn, "QV0123456789A");
    std::snprintf(p.device_name, sizeof p.device_name, "Front Door");
    p.record_type = 2;
    return p;
}

class LocalCallsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sdk_init(), 0); }
    std::string dir_ = temp_dir();
};

TEST_F(LocalCallsTest, RecordingPlaysBackThroughTheInterface) {
    const std::string path = dir_ + "/clip.qv";
    _LOCAL_RECORD_PARAM p = record_param(path);
    sdk_local_record_handle rec = nullptr;
    ASSERT_EQ(sdk_local_record_open(&p, &rec), 0);
    ASSERT_NE(rec, nullptr);
    const std::vector<std::string> payloads = {"key-frame-one", "p-frame-two", "p-frame-three",
                                               "key-frame-four"};
    // Starts at 99 so that the 0 after the loop shows the writes stored a value. Frames 0 and 3
    // are written with type 1, the rest with 0.
    unsigned seconds = 99;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        live_frame f(i % 3 == 0 ? 1 : 0, 1000 + i * 2, payloads[i]);
        ASSERT_EQ(sdk_local_record_write(rec, &f.f, &seconds), 0) << i;
    }
    EXPECT_EQ(seconds, 0u);
    // A frame without data is refused with the recorder's code, masked.
    live_frame empty(0, 1010, "x");
    empty.f.data = nullptr;
    EXPECT_EQ(sdk_local_record_write(rec, &empty.f, &seconds), 0x00b00002);
    EXPECT_EQ(sdk_local_record_write(rec, nullptr, &seconds), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_local_record_close(rec), 0);

    _LOCAL_RECORD_PARAM read{};
    std::snprintf(read.file_name, sizeof read.file_name, "%s", path.c_str());
    // record_type and subver are set before the open. Afterwards ver and subver hold the file's
    // values (3 and 0), while record_type keeps the caller's 77.
    read.record_type = 77;
    read.subver = 5;
    sdk_local_playback_handle player = nullptr;
    ASSERT_EQ(sdk_local_playback_open(&read, &player, PLAYBACK_MODE_PUSH), 0);
    EXPECT_EQ(qv_test::val(read.ver), 3u);
    EXPECT_EQ(qv_test::val(read.subver), 0u);
    EXPECT_EQ(qv_test::val(read.record_type), 77);
    EXPECT_EQ(qv_test::val(read.video_width), 96u);
    EXPECT_EQ(qv_test::val(read.video_height), 64u);
    EXPECT_EQ(qv_test::val(read.audio_sample), 8000u);
    EXPECT_STREQ(read.device_sn, "QV0123456789A");
    EXPECT_STREQ(read.device_name, "Front Door");

    frame_log log;
    EXPECT_EQ(sdk_local_playback_set_receiver(player, nullptr, &log), SDK_ERR_PARAM);
    ASSERT_EQ(sdk_local_playback_set_receiver(player, &frame_log::on_frame, &log), 0);
    ASSERT_EQ(sdk_local_playback_start(player), 0);
    // Pause, resume and stop are issued only after the end marker, so every payload has been
    // delivered by then.
    ASSERT_TRUE(log.wait_end());
    EXPECT_EQ(sdk_local_playback_pause(player), 0);
    EXPECT_EQ(sdk_local_playback_resume(player), 0);
    EXPECT_EQ(sdk_local_playback_stop(player), 0);
    EXPECT_EQ(sdk_local_playback_close(player), 0);
    {
        std::lock_guard<std::mutex> g(log.m);
        ASSERT_EQ(log.payloads.size(), payloads.size());
        // find, not equality, because a played-back payload may carry more bytes than the written
        // one.
        for (std::size_t i = 0; i < payloads.size(); ++i)
            EXPECT_NE(log.payloads[i].find(payloads[i]), std::string::npos) << i;
    }
    // The emptied handle answers NO_OBJECT from then on.
    EXPECT_EQ(sdk_local_playback_stop(player), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_local_playback_start(player), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_local_playback_close(player), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_local_playback_stop(nullptr), SDK_ERR_PARAM);
    std::remove(path.c_str());
}

TEST_F(LocalCallsTest, OpenFailuresKeepNothing) {
    // A folder that does not exist.
    _LOCAL_RECORD_PARAM p = record_param(dir_ + "/missing/clip.qv");
    sdk_local_record_handle rec = reinterpret_cast<sdk_local_record_handle>(1);
    EXPECT_EQ(sdk_local_record_open(&p, &rec), 0x00b0000b);
    EXPECT_EQ(rec, nullptr);

    // A path the recorder's field cannot hold is refused, not cut into the
    // name of another file.
    const std::string long_path = dir_ + "/" + std::string(255 - dir_.size(), 'a');
    ASSERT_EQ(long_path.size(), 256u);
    p = record_param(long_path);
    rec = reinterpret_cast<sdk_local_record_handle>(1);
    EXPECT_EQ(sdk_local_record_open(&p, &rec), SDK_ERR_PARAM);
    EXPECT_EQ(rec, nullptr);
    EXPECT_NE(::access(long_path.substr(0, 255).c_str(), F_OK), 0);
    EXPECT_EQ(sdk_local_record_open(nullptr, &rec), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_local_record_close(nullptr), SDK_ERR_PARAM);

    // Not a recording.
    const std::string junk = dir_ + "/junk.qv";
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a recording file at all, not even close to one", f);
    std::fclose(f);
    _LOCAL_RECORD_PARAM read{};
    std::snprintf(read.file_name, sizeof read.file_name, "%s", junk.c_str());
    sdk_local_playback_handle player = reinterpret_cast<sdk_local_playback_handle>(1);
    const int rc = sdk_local_playback_open(&read, &player, PLAYBACK_MODE_PUSH);
    // Either of the two reader codes is accepted for a file that is not a recording. The handle
    // must be null either way.
    EXPECT_TRUE(rc == 0x00b00003 || rc == 0x00b00005) << std::hex << rc;
    EXPECT_EQ(player, nullptr);
    std::remove(junk.c_str());
}

// The LAN search on loopback: the phone is an address of this process's own
// in 127/8, whose broadcast the simulated camera hears.
class LanSearchCallsTest : public lan_test::search_test {
protected:
    void SetUp() override {
        search_test::SetUp();
        ASSERT_EQ(sdk_init(), 0);
        phone_ = lan_test::own_loopback_address();
        lan_test::set_fake_net(phone_.c_str(), "255.0.0.0", "192.168.1.1");
    }

    struct results {
        // Results can arrive on a search thread, so items and errors are appended under m, and
        // size reads under the same lock.
        static void on_result(void* user, _LAN_DEVICE_SEARCH_RES r, unsigned error) {
            auto* self = static_cast<results*>(user);
            std::lock_guard<std::mutex> g(self->m);
            self->items.push_back(r);
            self->errors.push_back(error);
        }
        std::size_t size() {
            std::lock_guard<std::mutex> g(m);
            return items.size();
        }
        std::mutex m;
        std::vector<_LAN_DEVICE_SEARCH_RES> items;
        std::vector<unsigned> errors;
    };

    // Mode 1 with the result collector. A null r leaves the callback null, which the no-callback
    // test relies on.
    _LAN_DEVICE_SEARCH_PARAM param(results* r) {
        _LAN_DEVICE_SEARCH_PARAM p{};
        p.mode = 1;
        p.callback = r ? &results::on_result : nullptr;
        p.user = r;
        return p;
    }

    lan_test::scoped_fake_net fake_;
    std::string phone_;
};

TEST_F(LanSearchCallsTest, FindsTheCameraAndNothingArrivesAfterClose) {
    // Shortens the timing unit to 10 ms so that repeated searches go out quickly.
    lan_test::scoped_second second(std::chrono::milliseconds(10));
    // The simulated camera answers only searches sent from phone_.
    lan_test::responder_t camera({"--only-from", phone_});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    results r;
    // The record where its packing lets a caller put it: its pointers are
    // misaligned.
    const qv_test::misaligned_copy<_LAN_DEVICE_SEARCH_PARAM> p(param(&r));
    sdk_lan_search_handle search = nullptr;
    ASSERT_EQ(sdk_lan_search_open(p.get(), &search), 0);
    ASSERT_EQ(sdk_lan_search_start(search), 0);
    // Waits for at least two results, so the search has run more than once before the close.
    ASSERT_TRUE(test_support::wait_until([&] { return r.size() >= 2; }));
    ASSERT_EQ(sdk_lan_search_close(search), 0);
    const std::size_t at_close = r.size();
    {
        std::lock_guard<std::mutex> g(r.m);
        EXPECT_EQ(r.errors[0], 0u);
        EXPECT_STREQ(r.items[0].device_name, "Front Door");
        EXPECT_STREQ(r.items[0].sn, "QV0123456789A");
        EXPECT_EQ(lan_test::num(r.items[0].port), 8080);
        EXPECT_STREQ(r.items[0].source_ip, "127.0.0.1");
    }
    // The camera keeps answering the searches already sent; none is
    // delivered after the close returned.
    EXPECT_FALSE(test_support::wait_until([&] { return r.size() > at_close; },
                                          std::chrono::milliseconds(200)));
    // The first close emptied the handle, so further calls on it answer SDK_ERR_NO_OBJECT.
    EXPECT_EQ(sdk_lan_search_close(search), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_lan_search_start(search), SDK_ERR_NO_OBJECT);
    EXPECT_TRUE(lan_test::strands_back_to(baseline_));
}

TEST_F(LanSearchCallsTest, WithoutCallbackNothingIsDelivered) {
    lan_test::scoped_second second(std::chrono::milliseconds(10));
    lan_test::responder_t camera({"--only-from", phone_});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    const _LAN_DEVICE_SEARCH_PARAM p = param(nullptr);
    sdk_lan_search_handle search = nullptr;
    ASSERT_EQ(sdk_lan_search_open(&p, &search), 0);
    ASSERT_EQ(sdk_lan_search_start(search), 0);
    // The camera's log shows two answers were sent; with no callback, none of them may reach the
    // application.
    ASSERT_TRUE(camera.log.wait_count("sent ", 2)) << "the camera answered";
    EXPECT_EQ(sdk_lan_search_close(search), 0);
    EXPECT_TRUE(lan_test::strands_back_to(baseline_));
}

TEST_F(LanSearchCallsTest, UnknownNetworkAnswersUnmasked) {
    // With the fake network reporting failure, the open fails with the code left unmasked and the
    // handle null. No strand may be left behind.
    lan_test::fake_net().ok = false;
    results r;
    const _LAN_DEVICE_SEARCH_PARAM p = param(&r);
    sdk_lan_search_handle search = reinterpret_cast<sdk_lan_search_handle>(1);
    EXPECT_EQ(sdk_lan_search_open(&p, &search), 0x40b0000d);
    EXPECT_EQ(search, nullptr);
    EXPECT_EQ(sdk_lan_search_open(nullptr, &search), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_lan_search_start(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_lan_search_close(nullptr), SDK_ERR_PARAM);
    EXPECT_TRUE(lan_test::strands_back_to(baseline_));
}

}  // namespace
