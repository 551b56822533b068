// The record search and playback through the real SDK against the simulated
// platform, relay and cameras: the recorder (reached over the relay) and the
// device (reached directly) each list their recordings; a remote recording
// plays and seeks; a local recording plays to its end and again.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "app/records/playback/device_sessions.h"
#include "app/records/playback/record_player.h"
#include "app/records/playback/record_search.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "sdk/support/server_login.h"
#include "server/websvc_support/platform.h"
#include "support/peer_process.h"

namespace qv::app {
namespace {

using namespace std::chrono_literals;

// The serial appears in the platform fixture and is used again to find the device's node in the
// fetched tree.
constexpr const char* k_sn = "QV0123456789A";

// Lowercase hex of each byte, two digits per byte; for example "A" (0x41) becomes "41". Used to
// search message bodies the peer logs as hex.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// One camera behind the relay (the recorder's path) and one reached
// directly at the device's address (the device's own path).
std::string fixture(uint16_t relay_port, uint16_t direct_port) {
    // The platform fixture: the device's URI points at the direct peer's port, and the transfer
    // config ties the device's serial to service S1, whose relay is at relay_port.
    return R"({"time": "2015-08-20T10:11:12", "require_session": true, "users": [)"
           R"({"name": "demo", "pass": "secret", "info": {"ID": 7, "Name": "demo", "Actor": 2,)"
           R"( "UseTransferService": 1}}], "groups": [], "devices": [{"ID": 1, "GuId": "guid-1",)"
           R"( "SN": ")" +
           std::string(k_sn) + R"(", "Name": "门口", "URI": "127.0.0.1:)" +
           std::to_string(direct_port) +
           R"(", "EthernetURI": "", "LastUpdate": "2015-08-20T10:11:00", "MediaType": 1,)"
           R"( "Channel": "1:Door", "LoginKey": "key1", "PowerValue": "255"}],)"
           R"( "transfer_services": [{"ServiceName": "Local", "RelayServerIP": "127.0.0.1",)"
           R"( "RelayServerPort": )" +
           std::to_string(relay_port) +
           R"(, "TransferServiceID": "S1"}], "transfer_configs": [{"DeviceID": 1, "DeviceSN": ")" +
           k_sn + R"(", "UseTransferService": 1, "ServiceID": "S1"}]})";
}

// Starts the recorder and device peers, a relay redirecting to the recorder, and the platform. It
// then logs in and finds the device's tree node.
class RecordsOnDevices : public ::testing::Test {
protected:
    // The order matters: the relay needs the recorder's port, and the fixture needs the relay's
    // and device's ports. The group list and transfer info are fetched before the tree is taken.
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(recorder_.started()) << recorder_.error();
        ASSERT_TRUE(device_.started()) << device_.error();
        relay_ = std::make_unique<test_support::peer_process>(
            test_support::peer_program("relay_peer"),
            std::vector<std::string>{"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                     std::to_string(recorder_.port())});
        ASSERT_TRUE(relay_->started()) << relay_->error();
        ASSERT_TRUE(platform_.started());
        ASSERT_EQ(platform_.control("fixture " + fixture(relay_->port(), device_.port())), "ok");
        sdk_test::login_param login(platform_.port());
        ASSERT_EQ(sdk_server_login(&login.p, &server_, nullptr, 0), SDK_OK);
        ASSERT_EQ(sdk_server_get_group_list(server_), SDK_OK);
        ASSERT_EQ(sdk_server_get_transfer_info(server_), SDK_OK);
        sdk_tree_handle tree = nullptr;
        ASSERT_EQ(sdk_tree_get(server_, &tree), SDK_OK);
        tree_ = QVTree::adopt(tree);
        ASSERT_EQ(sdk_tree_find_by_sn(tree, k_sn, &node_), SDK_OK);
        ASSERT_NE(node_, nullptr);
    }
    // Releases the tree before logging out of the server that produced it.
    void TearDown() override {
        tree_.reset();
        if (server_) sdk_server_logout(server_);
    }
    // The node carries the tree pointer together with the handle, so the tree stays alive as long
    // as the request does.
    RecordSearchRequest request(int64_t mode) const {
        RecordSearchRequest r;
        r.node = {tree_, node_};
        r.channelId = "0";
        r.startTime = "2015-06-01 00:00:00";
        r.endTime = "2015-06-02 00:00:00";
        r.fileType = 7;
        r.connectMode = mode;
        return r;
    }

    // The recorder lists /nvs/a.rec and /nvs/b.rec. The test expects a.rec to report a total of
    // 1800 seconds.
    session_test::device_peer recorder_{{"--proto", "2", "--token", "key1", "--recording",
                                         "/nvs/a.rec:1200:40", "--recording", "/nvs/b.rec:60:5"}};
    // The device also lists /nvs/a.rec, so the merged result must contain it only once.
    session_test::device_peer device_{{"--proto", "2", "--token", "key1", "--recording",
                                       "d1.rec:60:5", "--recording", "/nvs/a.rec:1200:40"}};
    // Created in SetUp, because its arguments need the recorder's port.
    std::unique_ptr<test_support::peer_process> relay_;
    websvc_test::platform platform_;
    sdk_server_handle server_ = nullptr;
    QVTreePtr tree_;
    sdk_node_handle node_ = nullptr;
};

// What a player reported, waited for by condition.
struct Seen {
    // Guards all reported values below; the hook callbacks write them and the test reads them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int64_t> totals, positions;
    int ended = 0;
    std::vector<QString> messages;
    // Waits up to 60 seconds for pred under the lock; returns false on timeout, which the tests
    // turn into an assertion failure.
    template <class P>
    bool wait(P pred) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, 60s, pred);
    }
    RecordPlayerHooks hooks() {
        // Records a report under the lock, then notifies after the lock is released, so every
        // waiting predicate rechecks.
        auto note = [this](auto f) {
            {
                std::lock_guard<std::mutex> g(lock);
                f();
            }
            changed.notify_all();
        };
        RecordPlayerHooks h;
        h.total = [this, note](int64_t s) { note([&] { totals.push_back(s); }); };
        h.position = [this, note](int64_t s) { note([&] { positions.push_back(s); }); };
        h.ended = [this, note] { note([&] { ++ended; }); };
        h.message = [this, note](const QString& m) { note([&] { messages.push_back(m); }); };
        return h;
    }
};

TEST_F(RecordsOnDevices, BothSourcesMergeRecorderFirstAndARemoteRecordingSeeks) {
    auto sessions = std::make_shared<DeviceSessions>();
    RecordSearchResult result = run_record_search(request(7), sessions);
    QStringList files;
    for (const auto& r : result.fileList) files << r.fileName;
    // The recorder's files come first (a.rec, b.rec), then the device's d1.rec. The device's copy
    // of a.rec is not listed again.
    EXPECT_EQ(files, QStringList({"/nvs/a.rec", "/nvs/b.rec", "d1.rec"}));
    EXPECT_TRUE(result.message.isEmpty()) << result.message.toStdString();
    // One session per path; both must stay alive for the remote playback below.
    ASSERT_EQ(sessions->size(), 2u);

    // "/nvs/a.rec" plays through the recorder's session: 30 minutes long.
    Seen seen;
    {
        RecordPlayer player(seen.hooks());
        const QVRecordVideoObject& rec = result.fileList[0];
        // The row's userId selects the recorder's session for playback, starting at second 0.
        player.start_remote(rec.userId, rec, 0);
        ASSERT_TRUE(seen.wait([&] { return !seen.totals.empty(); }));
        EXPECT_EQ(seen.totals[0], 1800);
        // A control line to the recorder peer; the test then waits for at least three position
        // reports.
        ASSERT_TRUE(recorder_.send_line("playback 3"));
        ASSERT_TRUE(seen.wait([&] { return seen.positions.size() >= 3; }));
        player.seek(600);
        // Seeking reopens playback; the second total report shows the reopen has happened.
        ASSERT_TRUE(seen.wait([&] { return seen.totals.size() == 2; }));
        // Leaves playback inside the scope, before the player is destroyed.
        player.leave();
    }
    // The reopening asked the recorder for second 600.
    int asked_600 = 0;
    // Counts received messages whose body contains the hex of the PlayTime 600 element. Exactly
    // one means the seek made a single reopening request.
    for (const auto& m : recorder_.messages("recv"))
        asked_600 += m.body_hex.find(hex("<PlayTime>600</PlayTime>")) != std::string::npos;
    EXPECT_EQ(asked_600, 1);
    EXPECT_TRUE(seen.messages.empty());
}

// A recording written by the SDK's own recorder: 3 seconds of video.
std::string write_recording(const QString& dir) {
    // Writes 31 frames (i from 0 to 30) whose times step by 100 from 1'000'000; every tenth frame
    // is marked as frame type 1. Any failure returns an empty path.
    _LOCAL_RECORD_PARAM rec{};
    const std::string path = (dir + "/20150820101112_门口.qvv").toStdString();
    std::snprintf(rec.file_name, sizeof rec.file_name, "%s", path.c_str());
    rec.video_fmt = 1;
    rec.video_fps = 10;
    rec.video_width = 64;
    rec.video_height = 48;
    rec.audio_fmt = -1;
    sdk_local_record_handle recorder = nullptr;
    if (sdk_local_record_open(&rec, &recorder) != SDK_OK) return {};
    for (int i = 0; i <= 30; ++i) {
        // Each frame's bytes start with a copy of its header, followed by 200 filler bytes.
        std::string bytes(sizeof(_FRAME_INFO) + 200, 'v');
        _FRAME_DATA f{};
        f.head.channel = 0;
        f.head.source = 1;
        f.head.frame_type = i % 10 == 0 ? 1 : 0;
        f.head.time = 1'000'000 + static_cast<uint64_t>(i) * 100;
        std::memcpy(bytes.data(), &f.head, sizeof f.head);
        f.length = static_cast<uint32_t>(bytes.size());
        f.data = bytes.data();
        unsigned seconds = 0;
        if (sdk_local_record_write(recorder, &f, &seconds) != SDK_OK) return {};
    }
    // The path is returned only if the file closes successfully.
    return sdk_local_record_close(recorder) == SDK_OK ? path : std::string();
}

TEST(LocalRecording, PlaysToItsEndAndAgainFromTheBeginning) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    QTemporaryDir dir;
    const std::string path = write_recording(dir.path());
    ASSERT_FALSE(path.empty());
    Seen seen;
    RecordPlayer player(seen.hooks());
    player.start_local(QString::fromStdString(path));
    // Waits for the first end of playback.
    ASSERT_TRUE(seen.wait([&] { return seen.ended == 1; }));
    {
        std::lock_guard<std::mutex> g(seen.lock);
        ASSERT_FALSE(seen.totals.empty());
        // The last reported position equals the total, so the file played to its end.
        EXPECT_EQ(seen.positions.back(), seen.totals.back());
        // Cleared so that the replay's positions are checked on their own.
        seen.positions.clear();
    }
    // Replays the same file; the test waits for a second end report.
    player.play_again();
    ASSERT_TRUE(seen.wait([&] { return seen.ended == 2; }));
    std::lock_guard<std::mutex> g(seen.lock);
    ASSERT_FALSE(seen.positions.empty());
    EXPECT_EQ(seen.positions.front(), 0);  // from the beginning again
    // The replay reuses the existing display loop instead of starting another one.
    EXPECT_EQ(player.display_loops_started(), 1);
}

}  // namespace
}  // namespace qv::app
