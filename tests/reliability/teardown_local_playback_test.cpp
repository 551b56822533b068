// Local playback closed while its thread pours frames into the application's
// function: the close from the test's thread, from inside the function (on
// the player's own thread), two closes at once, and a close while another
// thread pauses the player, fifty times, and never a frame after the close
// returned.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reliability/support/teardown_close.h"
#include "reliability/support/teardown_probe.h"
#include "sdk/sdk.h"
#include "sdk/support/local_recording.h"

namespace {

using namespace teardown_test;

// Frames of the recording: more than any cycle plays. Their times barely
// move, so the player does not pace them.
constexpr int k_frames = 3000;
constexpr std::size_t k_payload_bytes = 200;
constexpr int k_key_every = 25;

// The application's side of one player.
struct local_user {
    int (*close)(sdk_local_playback_handle) = &sdk_local_playback_close;
    int (*stop)(sdk_local_playback_handle) = &sdk_local_playback_pause;
    std::atomic<sdk_local_playback_handle> handle{nullptr};
    close_probe probe;
    std::atomic<bool> close_inside{false};
    std::atomic<int> inside_result{1};
    std::atomic<unsigned> sum{0};

    // A pause racing the close ran before it or found the handle empty.
    static bool stop_answer_ok(int r) { return r == SDK_OK || r == SDK_ERR_NO_OBJECT; }

    static void on_frame(void* user, _PLAYBACK_FRAME* f) {
        auto* self = static_cast<local_user*>(user);
        auto call = self->probe.enter();
        if (f->data && f->length > 0)
            self->sum.fetch_add(touch_bytes(f->data, static_cast<std::size_t>(f->length)));
        if (self->close_inside.exchange(false)) {
            call.closes_here();
            self->probe.closing();
            self->inside_result.store(self->close(self->handle));
            self->probe.closed();
        }
    }
};

std::string make_recording() {
    char dir[] = "/tmp/qv_teardown_local_XXXXXX";
    if (!::mkdtemp(dir)) return std::string();
    const std::string path = std::string(dir) + "/clip.qv";
    _LOCAL_RECORD_PARAM p = sdk_test::local_record_param(path);
    sdk_local_record_handle rec = nullptr;
    if (sdk_local_record_open(&p, &rec) != SDK_OK) return std::string();
    const std::string payload(k_payload_bytes, 'r');
    for (int i = 0; i < k_frames; ++i) {
        sdk_test::live_frame f(static_cast<uint16_t>(i % k_key_every == 0 ? 1 : 0),
                               static_cast<uint64_t>(1000 + i / 100), payload);
        unsigned seconds = 0;
        if (sdk_local_record_write(rec, &f.f, &seconds) != SDK_OK) {
            sdk_local_record_close(rec);
            return std::string();
        }
    }
    return sdk_local_record_close(rec) == SDK_OK ? path : std::string();
}

class TeardownLocalPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_FALSE(path_.empty()) << "the recording could not be made";
    }
    void TearDown() override {
        if (path_.empty()) return;
        std::remove(path_.c_str());
        ::rmdir(path_.substr(0, path_.rfind('/')).c_str());
    }

    std::string path_ = make_recording();
    // Every cycle's user, alive to the end of the test: a player thread
    // that went on after its close would land in its probe.
    std::vector<std::unique_ptr<local_user>> users_;
};

TEST_F(TeardownLocalPlayback, PlayerClosesWhileFramesPourIn) {
    for (int i = 0; i < k_cycles; ++i) {
        const close_way way = way_of_cycle(i);
        SCOPED_TRACE(cycle_trace(way, i));
        local_user& u = *users_.emplace_back(std::make_unique<local_user>());
        _LOCAL_RECORD_PARAM record{};
        std::snprintf(record.file_name, sizeof record.file_name, "%s", path_.c_str());
        sdk_local_playback_handle h = nullptr;
        ASSERT_EQ(sdk_local_playback_open(&record, &h, PLAYBACK_MODE_PUSH), SDK_OK);
        u.handle.store(h);
        u.close_inside = way == close_way::inside;
        ASSERT_EQ(sdk_local_playback_set_receiver(h, &local_user::on_frame, &u), SDK_OK);
        ASSERT_EQ(sdk_local_playback_start(h), SDK_OK);
        ASSERT_TRUE(u.probe.wait_calls(way == close_way::inside ? 1 : 3));
        close_handle(u, way);
        EXPECT_EQ(sdk_local_playback_start(h), SDK_ERR_NO_OBJECT);
        EXPECT_EQ(u.probe.late(), 0);
    }
    // Players closed from inside their function end their threads after
    // the close returned; any frame they still delivered shows here.
    for (std::size_t i = 0; i < users_.size(); ++i)
        EXPECT_EQ(users_[i]->probe.late(), 0) << "cycle " << i;
}

}  // namespace
