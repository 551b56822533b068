// A recording whose process dies mid-stream: a child process records H.264
// frames through the interface and is killed (SIGKILL) after it has written
// a given number of them, either resting between two frames or while it
// writes at full speed. The file must then play back, in push mode, every
// frame that was complete when the child died, byte for byte and in order,
// and end with the end-of-file record; a file too short to be a recording
// is refused with the documented code.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "codec/support/h264_clip.h"
#include "sdk/sdk.h"
#include "sdk/sdk_codes.h"
#include "tests/support/packed_value.h"
#include "utility/utility_errors.h"

extern char** environ;

namespace {

// Set in the environment of the recording child: "<clip file> <recording>
// <frames to rest after, or -1>".
constexpr const char* k_child_env = "QV_RECORD_KILL_CHILD";
// The child reports its progress on this descriptor: one u32 after the
// recorder is open (0) and after every frame written (the count so far).
constexpr int k_progress_fd = 3;
// Reported instead of a count when the child cannot go on.
constexpr uint32_t k_child_failed = 0xFFFFFFFF;

// Frame i is stamped first + i * step ms: 1 ms apart, so that the paced
// push playback of a few thousand frames takes seconds, not minutes.
constexpr uint64_t k_first_ms = 5000;
constexpr uint64_t k_step_ms = 1;

constexpr int k_width = 320;
constexpr int k_height = 240;
constexpr int k_clip_frames = 50;
constexpr int k_clip_gop = 12;
constexpr const char* k_sn = "QV0123456789A";
constexpr const char* k_name = "Front Door";

// Bounds that only stop a broken child or player from hanging the test.
constexpr std::chrono::seconds k_progress_limit{30};
constexpr std::chrono::seconds k_playback_limit{60};

using media_test::bytes;

// Frame i of the recording as the live stream hands it over: the media
// head, then the coded picture.
struct frame_source {
    std::vector<bytes> packets;

    static bool is_key(const bytes& p) { return p.size() > 4 && (p[4] & 0x1F) != 1; }
    const bytes& packet(uint64_t i) const { return packets[i % packets.size()]; }
    bool key(uint64_t i) const { return is_key(packet(i)); }
    std::string data(uint64_t i) const {
        const _FRAME_INFO head = info(i);
        std::string out(reinterpret_cast<const char*>(&head), sizeof head);
        out.append(packet(i).begin(), packet(i).end());
        return out;
    }
    _FRAME_INFO info(uint64_t i) const {
        return _FRAME_INFO{1, 1, 0, static_cast<uint16_t>(key(i) ? 1 : 0),
                           k_first_ms + i * k_step_ms};
    }

    bool save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const bytes& p : packets) {
            const uint32_t n = static_cast<uint32_t>(p.size());
            out.write(reinterpret_cast<const char*>(&n), sizeof n);
            out.write(reinterpret_cast<const char*>(p.data()), n);
        }
        return static_cast<bool>(out);
    }
    bool load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        uint32_t n = 0;
        while (in.read(reinterpret_cast<char*>(&n), sizeof n)) {
            bytes p(n);
            if (!in.read(reinterpret_cast<char*>(p.data()), n)) return false;
            packets.push_back(std::move(p));
        }
        return !packets.empty();
    }
};

_LOCAL_RECORD_PARAM record_param(const std::string& path) {
    _LOCAL_RECORD_PARAM p{};
    std::snprintf(p.file_name, sizeof p.file_name, "%s", path.c_str());
    p.video_fmt = 1;
    p.video_fps = 25;
    p.video_width = k_width;
    p.video_height = k_height;
    std::snprintf(p.device_sn, sizeof p.device_sn, "%s", k_sn);
    std::snprintf(p.device_name, sizeof p.device_name, "%s", k_name);
    return p;
}

void report(uint32_t value) {
    (void)!::write(k_progress_fd, &value, sizeof value);
}

// The child: records until it is killed, resting for good after `rest`
// frames when rest is not negative.
[[noreturn]] void run_recorder(const char* args) {
    char clip_path[256] = {}, record_path[256] = {};
    long rest = -1;
    frame_source source;
    if (std::sscanf(args, "%255s %255s %ld", clip_path, record_path, &rest) != 3 ||
        !source.load(clip_path) || sdk_init() != SDK_OK) {
        report(k_child_failed);
        ::_exit(1);
    }
    const _LOCAL_RECORD_PARAM param = record_param(record_path);
    sdk_local_record_handle recorder = nullptr;
    if (sdk_local_record_open(&param, &recorder) != SDK_OK) {
        report(k_child_failed);
        ::_exit(1);
    }
    report(0);
    for (uint64_t i = 0;; ++i) {
        if (rest >= 0 && i == static_cast<uint64_t>(rest)) {
            for (;;) ::pause();
        }
        std::string data = source.data(i);
        _FRAME_DATA frame{source.info(i), static_cast<uint32_t>(data.size()), data.data()};
        unsigned seconds = 0;
        if (sdk_local_record_write(recorder, &frame, &seconds) != SDK_OK) {
            report(k_child_failed);
            for (;;) ::pause();
        }
        report(static_cast<uint32_t>(i + 1));
    }
}

// This program, started with the child's variable set, is the child and
// never reaches the tests.
[[maybe_unused]] const bool g_is_child = [] {
    if (const char* args = std::getenv(k_child_env)) run_recorder(args);
    return false;
}();

// The recording child, seen from the test.
class recorder_child {
public:
    recorder_child(const std::string& clip, const std::string& recording, long rest) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            error_ = "pipe";
            return;
        }
        progress_ = pipe_fds[0];
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(k_child_env) + "=" + clip + " " + recording + " " +
                      std::to_string(rest));
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], k_progress_fd);
        const int rc = ::posix_spawn(&pid_, self, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        if (rc != 0) {
            pid_ = -1;
            error_ = std::string("spawn: ") + std::strerror(rc);
        }
    }
    ~recorder_child() {
        kill();
        if (progress_ >= 0) ::close(progress_);
    }
    recorder_child(const recorder_child&) = delete;
    recorder_child& operator=(const recorder_child&) = delete;

    const std::string& error() const { return error_; }

    // Reads progress until the child reports at least n frames; false when
    // it fails, dies or stalls first.
    bool wait_written(uint32_t n) {
        const auto deadline = std::chrono::steady_clock::now() + k_progress_limit;
        while (!opened_ || written_ < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{progress_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                error_ = "the child reported no progress";
                return false;
            }
            if (!read_progress()) return false;
        }
        return true;
    }

    // SIGKILL, then the last count the child reported before it died.
    uint32_t kill_and_count() {
        kill();
        while (read_progress()) {
        }
        return written_;
    }
    bool killed_by_sigkill() const { return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL; }

private:
    // False at the end of the reports or on a failure report.
    bool read_progress() {
        uint32_t values[1024];
        const ssize_t n = ::read(progress_, values, sizeof values);
        if (n <= 0) {
            if (error_.empty()) error_ = "the child ended";
            return false;
        }
        // Reports are written whole, and a pipe never splits a write this
        // small.
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(uint32_t)); ++i) {
            if (values[i] == k_child_failed) {
                error_ = "the child could not record";
                return false;
            }
            opened_ = true;
            written_ = values[i];
        }
        return true;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int progress_ = -1;
    int status_ = 0;
    bool opened_ = false;
    uint32_t written_ = 0;
    std::string error_;
};

struct played_frame {
    int32_t kind;
    uint64_t timestamp;
    std::string data;
};

// What push playback delivered: the frames, and the end-of-file records.
struct playback_log {
    static void on_frame(void* user, _PLAYBACK_FRAME* frame) {
        auto* self = static_cast<playback_log*>(user);
        const int32_t length = frame->length;
        const char* data = frame->data;
        std::lock_guard<std::mutex> g(self->m);
        if (length == 0 && !data) {
            ++self->ends;
        } else {
            if (self->ends) ++self->after_end;
            self->frames.push_back(
                {frame->kind, frame->timestamp,
                 std::string(data, data ? static_cast<std::size_t>(std::max(length, 0)) : 0)});
        }
        self->cv.notify_all();
    }
    bool wait_end() {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, k_playback_limit, [&] { return ends > 0; });
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<played_frame> frames;
    int ends = 0;
    int after_end = 0;
};

class RecordKill : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_test::h264_clip clip;
        if (!media_test::make_h264_clip(k_width, k_height, k_clip_frames, &clip, k_clip_gop))
            return;
        source_ = new frame_source{clip.packets};
        char dir[] = "/tmp/qv_record_kill_XXXXXX";
        if (::mkdtemp(dir)) dir_ = new std::string(dir);
        if (dir_ && !source_->save(*dir_ + "/clip.bin")) {
            delete dir_;
            dir_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (dir_) {
            std::error_code ec;
            std::filesystem::remove_all(*dir_, ec);
        }
        delete dir_;
        dir_ = nullptr;
        delete source_;
        source_ = nullptr;
    }
    void SetUp() override {
        // scripts/deps installs the encoder: a machine without it must not
        // pass these tests by skipping them.
        ASSERT_NE(source_, nullptr) << "no H.264 encoder to make frames with (scripts/deps)";
        ASSERT_NE(dir_, nullptr) << "no folder for the recordings";
        ASSERT_EQ(sdk_init(), SDK_OK);
    }

    // Kills a child once it has written at least `frames` (resting there
    // when rest is set) and returns the frames it reported written.
    uint32_t record_and_kill(const std::string& path, uint32_t frames, bool rest) {
        recorder_child child(*dir_ + "/clip.bin", path, rest ? static_cast<long>(frames) : -1);
        EXPECT_TRUE(child.wait_written(frames)) << child.error();
        const uint32_t written = child.kill_and_count();
        EXPECT_TRUE(child.killed_by_sigkill()) << "the child ended before the kill";
        return written;
    }

    // Plays the recording to its end and checks every frame against what
    // the child wrote; the frames played.
    std::size_t play_and_check(const std::string& path) {
        _LOCAL_RECORD_PARAM read{};
        std::snprintf(read.file_name, sizeof read.file_name, "%s", path.c_str());
        sdk_local_playback_handle player = nullptr;
        EXPECT_EQ(sdk_local_playback_open(&read, &player, PLAYBACK_MODE_PUSH), SDK_OK);
        if (!player) return 0;
        playback_log log;
        EXPECT_EQ(sdk_local_playback_set_receiver(player, &playback_log::on_frame, &log), SDK_OK);
        EXPECT_EQ(sdk_local_playback_start(player), SDK_OK);
        EXPECT_TRUE(log.wait_end()) << "the recording did not play to its end";
        EXPECT_EQ(sdk_local_playback_close(player), SDK_OK);

        std::lock_guard<std::mutex> g(log.m);
        EXPECT_EQ(log.ends, 1);
        EXPECT_EQ(log.after_end, 0);
        // The provisional header still describes the stream.
        EXPECT_EQ(qv_test::val(read.ver), 3u);
        EXPECT_EQ(qv_test::val(read.video_width), static_cast<uint32_t>(k_width));
        EXPECT_EQ(qv_test::val(read.video_height), static_cast<uint32_t>(k_height));
        EXPECT_EQ(qv_test::val(read.video_fps), 25u);
        EXPECT_STREQ(read.device_sn, k_sn);
        EXPECT_STREQ(read.device_name, k_name);
        const uint64_t duration = read.time_cost;  // a packed field
        if (!log.frames.empty()) {
            EXPECT_EQ(duration, (log.frames.size() - 1) * k_step_ms);
        }
        for (std::size_t i = 0; i < log.frames.size(); ++i) {
            const played_frame& f = log.frames[i];
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(f.kind, source_->key(i) ? 1 : 0);
            EXPECT_EQ(f.timestamp, i * k_step_ms);
            if (f.data != source_->data(i)) {
                ADD_FAILURE() << "the payload differs from the frame written";
                break;
            }
        }
        return log.frames.size();
    }

    static frame_source* source_;
    static std::string* dir_;
};

frame_source* RecordKill::source_ = nullptr;
std::string* RecordKill::dir_ = nullptr;

// Killed between two frames: exactly the frames written play back. Fewer
// than two frames span no time, so such a file is no recording, as a
// finished one with a single frame is not.
TEST_F(RecordKill, KilledBetweenFramesPlaysEveryFrameWritten) {
    const int not_a_recording = sdk_masked(k_util_err_not_record);
    for (uint32_t frames : {0u, 1u, 2u, 3u, 12u, 13u, 250u}) {
        SCOPED_TRACE("killed after " + std::to_string(frames) + " frames");
        const std::string path = *dir_ + "/rest" + std::to_string(frames) + ".qvv";
        ASSERT_EQ(record_and_kill(path, frames, true), frames);
        if (frames < 2) {
            _LOCAL_RECORD_PARAM read{};
            std::snprintf(read.file_name, sizeof read.file_name, "%s", path.c_str());
            sdk_local_playback_handle player = nullptr;
            EXPECT_EQ(sdk_local_playback_open(&read, &player, PLAYBACK_MODE_PUSH), not_a_recording);
            EXPECT_EQ(player, nullptr);
            continue;
        }
        EXPECT_EQ(play_and_check(path), frames);
    }
}

// Killed at full speed, most likely inside a write: every frame reported
// written plays back, and at most the one in hand when the kill came, if it
// happened to be complete.
TEST_F(RecordKill, KilledWhileWritingPlaysToTheLastCompleteFrame) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("kill points from seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> point(2, 2000);
    for (int run = 0; run < 6; ++run) {
        const uint32_t at = point(random);
        SCOPED_TRACE("killed after at least " + std::to_string(at) + " frames");
        const std::string path = *dir_ + "/run" + std::to_string(run) + ".qvv";
        const uint32_t written = record_and_kill(path, at, false);
        ASSERT_GE(written, at);
        const std::size_t played = play_and_check(path);
        EXPECT_GE(played, written);
        EXPECT_LE(played, written + 1);
    }
}

}  // namespace
