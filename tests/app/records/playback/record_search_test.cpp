// The record search against the SDK double: logins per mode, the query
// walk, the merged list and the logout of every session.

#include "app/records/playback/record_search.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <map>
#include <mutex>

#include "app/records/playback/channel_sheet.h"
#include "app/records/playback/device_sessions.h"
#include "tests/app/support/sdk_double.h"
#include "tests/support/packed_value.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;
using qv::test::TreeNode;

// One recording a fake session lists; its start string is copied into both the start and end time
// of the reported file.
struct Entry {
    const char* start;
    const char* file;
};

// A device whose sessions answer by login path: the recorder's session
// (relay only) lists one set of files, the device's session another.
class FakeDevice {
public:
    // Files listed by a session, chosen at login: a login with path mask 4 gets the recorder list,
    // and any other mask gets the device list.
    std::vector<Entry> recorder, device;
    // When set, only a login with path mask 3 fails; a mask-4 login still succeeds.
    bool device_login_fails = false;
    // Zero means the walk ends with SDK_ERR_NO_MORE; any other value is returned instead, and it
    // is returned on every later call because the cursor stops advancing.
    int next_failure = 0;  // the query walk's answer after the entries

    // Replaces three SDK double hooks with lambdas that capture this, so the FakeDevice must
    // outlive every search made before the fixture resets the double.
    void install() {
        auto& h = sdk_double().hooks;
        h.sdk_device_login_node = [this](sdk_node_handle, const _DEVICE_CONNECT_PARAM* p,
                                         sdk_device_handle* out) {
            std::lock_guard<std::mutex> g(lock_);
            // Logs each login's path mask in call order, so tests can check which paths were tried
            // and in which order.
            masks.push_back(qv_test::val(p->path_mask));
            *out = nullptr;
            // The failing login leaves *out null and registers no session, so no query can be
            // opened on it.
            if (p->path_mask == 3 && device_login_fails) return 0x900103;
            *out = static_cast<sdk_device_handle>(sdk_double().fake_address());
            // Each new session handle is bound to one list by its mask: 4 gives the recorder list,
            // anything else gives the device list.
            session_lists_[*out] = p->path_mask == 4 ? &recorder : &device;
            return 0;
        };
        h.sdk_record_query = [this](sdk_device_handle s, const _RECORD_QUERY_PARAM*,
                                    sdk_record_query_handle* out) {
            std::lock_guard<std::mutex> g(lock_);
            *out = static_cast<sdk_record_query_handle>(sdk_double().fake_address());
            // Each query gets its own cursor starting at 0 over its session's list, so two queries
            // never share a position.
            walks_[*out] = {session_lists_[s], 0};
            return 0;
        };
        h.sdk_record_query_next = [this](sdk_record_query_handle q, _RECORD_FILE_INFO* info) {
            std::lock_guard<std::mutex> g(lock_);
            auto& [list, at] = walks_[q];
            // Once the list is exhausted, the cursor stays at the end. With two entries, calls 1
            // and 2 return files and call 3 returns the end code.
            if (at >= list->size()) return next_failure ? next_failure : SDK_ERR_NO_MORE;
            const Entry& e = (*list)[at++];
            // strcpy does not check length, so every Entry string must fit the SDK buffers.
            std::strcpy(info->start_time, e.start);
            std::strcpy(info->end_time, e.start);
            std::strcpy(info->file_name, e.file);
            return 0;
        };
    }
    // Read by tests after run_record_search returns.
    std::vector<int> masks;

private:
    // Serializes the hooks' access to masks and to both maps.
    std::mutex lock_;
    std::map<sdk_device_handle, std::vector<Entry>*> session_lists_;
    std::map<sdk_record_query_handle, std::pair<std::vector<Entry>*, std::size_t>> walks_;
};

class RecordSearchTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps hooks that capture one test's FakeDevice from being called in
    // the next test.
    void SetUp() override { sdk_double().reset(); }
    void TearDown() override { sdk_double().reset(); }

    // Any non-null node handle works here, because the login hook ignores its node argument.
    RecordSearchRequest request(int64_t mode) {
        RecordSearchRequest r;
        r.node.node = reinterpret_cast<sdk_node_handle>(0x10);
        r.channelId = "0";
        r.startTime = "2026-03-01 00:00:00";
        r.endTime = "2026-03-08 00:00:00";
        r.fileType = 7;
        r.connectMode = mode;
        return r;
    }
    // Keeps the result's order, so comparing the returned list checks both the merge order and the
    // sort.
    static QStringList files(const std::vector<QVRecordVideoObject>& list) {
        QStringList out;
        for (const auto& r : list) out << r.fileName;
        return out;
    }
};

TEST_F(RecordSearchTest, BothSourcesRecorderLoginFirstMergedAndEverySessionLoggedOutOnce) {
    FakeDevice dev;
    dev.recorder = {{"2026-03-02 08:00:00", "/nvs/b"}, {"2026-03-03 08:00:00", "/nvs/c"}};
    dev.device = {{"2026-03-01 08:00:00", "a"},
                  {"2026-03-06 08:00:00", "f"},
                  {"2026-03-03 08:00:00", "/nvs/c"}};
    dev.install();
    auto sessions = std::make_shared<DeviceSessions>();
    RecordSearchResult result = run_record_search(request(7), sessions);
    // Mode 7 logs in with mask 4 (the recorder) first and mask 3 (the device) second.
    EXPECT_EQ(dev.masks, (std::vector<int>{4, 3}));
    // The recorder rows come first, newest first (c before b), then the device rows newest first
    // (f before a). The device's second copy of /nvs/c is dropped.
    EXPECT_EQ(files(result.fileList), QStringList({"/nvs/c", "/nvs/b", "f", "a"}));
    // Rows from the recorder's session carry record type 1; rows from the device's session carry
    // type 0.
    EXPECT_EQ(result.fileList[0].deviceRecordType, 1u);
    EXPECT_EQ(result.fileList[2].deviceRecordType, 0u);
    EXPECT_NE(result.fileList[0].userId, result.fileList[2].userId);
    EXPECT_TRUE(result.message.isEmpty());
    // Each of the two query walks is closed once it ends.
    EXPECT_EQ(sdk_double().count("sdk_record_query_close"), 2);

    // The rows keep the sessions: only when the list and its rows are gone
    // are both logged out.
    sessions.reset();
    EXPECT_EQ(sdk_double().count("sdk_device_logout"), 0);
    const QVRecordVideoObject kept = result.fileList[0];
    result.fileList.clear();
    EXPECT_EQ(sdk_double().count("sdk_device_logout"), 0);
    // The copy is const, so a const_cast is needed to drop its sessions reference. It is the last
    // holder, so both sessions log out now.
    const_cast<QVRecordVideoObject&>(kept).sessions.reset();
    EXPECT_EQ(sdk_double().count("sdk_device_logout"), 2);
}

TEST_F(RecordSearchTest, DeviceModeNeverUsesTheRelayAndSortsNewestFirst) {
    FakeDevice dev;
    dev.device = {{"2026-03-01 08:00:00", "a"}, {"2026-03-06 08:00:00", "f"}};
    dev.install();
    auto sessions = std::make_shared<DeviceSessions>();
    const RecordSearchResult result = run_record_search(request(3), sessions);
    // Mode 3 tries only mask 3; no recorder login is made.
    EXPECT_EQ(dev.masks, (std::vector<int>{3}));
    EXPECT_EQ(files(result.fileList), QStringList({"f", "a"}));
    // Confirms a query was actually issued on the device session.
    const auto query = sdk_double().last("sdk_record_query");
    ASSERT_TRUE(query);
}

TEST_F(RecordSearchTest, FailedDeviceLoginIsReportedWhileTheRecorderListStays) {
    FakeDevice dev;
    dev.recorder = {{"2026-03-02 08:00:00", "/nvs/b"}};
    dev.device_login_fails = true;
    dev.install();
    auto sessions = std::make_shared<DeviceSessions>();
    const RecordSearchResult result = run_record_search(request(7), sessions);
    // The recorder's rows survive the device path's failed login.
    EXPECT_EQ(files(result.fileList), QStringList({"/nvs/b"}));
    EXPECT_EQ(result.message, QString::fromUtf8("获取文件信息失败"));
    // Only the recorder's session is kept; the failed login adds nothing.
    EXPECT_EQ(sessions->size(), 1u);
}

TEST_F(RecordSearchTest, AFailingQueryWalkEndsInsteadOfSpinning) {
    FakeDevice dev;
    dev.device = {{"2026-03-01 08:00:00", "a"}, {"2026-03-02 08:00:00", "b"}};
    dev.next_failure = SDK_ERR_NO_OBJECT;
    dev.install();
    auto sessions = std::make_shared<DeviceSessions>();
    const RecordSearchResult result = run_record_search(request(3), sessions);
    // The entries returned before the error are kept, still sorted newest first.
    EXPECT_EQ(files(result.fileList), QStringList({"b", "a"}));
    // Two successful calls plus one failing call: the walk stops on a non-end error instead of
    // calling again.
    EXPECT_EQ(sdk_double().count("sdk_record_query_next"), 3);
}

TEST_F(RecordSearchTest, OtherModesAndMissingNodesSearchNothing) {
    FakeDevice dev;
    dev.install();
    auto sessions = std::make_shared<DeviceSessions>();
    // Mode 5 selects neither path.
    EXPECT_TRUE(run_record_search(request(5), sessions).fileList.empty());
    RecordSearchRequest none = request(3);
    // An empty node stops the search before any login.
    none.node = {};
    EXPECT_TRUE(run_record_search(none, sessions).fileList.empty());
    EXPECT_EQ(sdk_double().count("sdk_device_login_node"), 0);
}

TEST_F(RecordSearchTest, ChannelSheetIsInChannelOrderAndSkipsChildrenWithoutARecord) {
    sdk_double().set_tree(
        TreeNode::group(0, "root",
                        {TreeNode::multi_device(
                            5, "NVR", "SN0000000005",
                            {TreeNode::channel(51, "门口", 3), TreeNode::channel(52, "后门", 1),
                             TreeNode::channel(53, "仓库", 2), TreeNode::channel(54, "x", 4)})}));
    // Walks the double's tree through the real SDK calls to reach the recorder node and its fourth
    // child.
    sdk_node_handle root = sdk_double().node_handle(sdk_double().root());
    sdk_node_handle nvr = nullptr;
    ASSERT_EQ(sdk_node_get_child_at(root, 0, &nvr), 0);
    sdk_node_handle broken = nullptr;
    ASSERT_EQ(sdk_node_get_child_at(nvr, 3, &broken), 0);
    auto original = sdk_double().hooks.sdk_node_get_channel_info;
    // Overridden so that only the fourth channel fails to report its channel record.
    sdk_double().hooks.sdk_node_get_channel_info = [broken](sdk_node_handle n,
                                                            _NODE_CHANNEL_INFO** out) {
        *out = nullptr;
        if (n == broken) return SDK_ERR_PARAM;
        const TreeNode* node = sdk_double().node(n);
        *out = const_cast<_NODE_CHANNEL_INFO*>(&node->channel_record);
        return 0;
    };
    const auto sheet = channel_sheet_entries(nvr);
    QStringList shown;
    for (const auto& c : sheet) shown << c.channelIndex + ":" + c.channelName;
    // Channels are ordered by channel number (1, 2, 3), not by tree position, and the channel
    // whose record lookup fails is left out.
    EXPECT_EQ(shown, QStringList({"1:后门", "2:仓库", "3:门口"}));
}

}  // namespace
}  // namespace qv::app
