// Loading the device tree from the simulated platform's group and device
// lists: placement, moves, removal, channels and online flags.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bas/mem.h"
#include "server/websvc_errors.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::str;
using websvc_test::val;
using websvc_test::WebsvcTreeTest;

// Reads a node's record through DEVICE_COMMAND_INFO; the size the call reports is not used.
_NODE_INFO* info_of(void* node) {
    void* record = nullptr;
    int size = 0;
    device_r(node).get_device_config(DEVICE_COMMAND_INFO, &record, &size);
    return static_cast<_NODE_INFO*>(record);
}
// Casts the record's Info to device fields, so it fits only device nodes; groups and channels hold
// other record kinds.
const _NODE_DEVICE_INFO& device_of(void* node) {
    return *static_cast<const _NODE_DEVICE_INFO*>(info_of(node)->Info);
}
// Copies a node's children in the order the node reports them, which for a recorder is channel
// position order.
std::vector<void*> children(void* node) {
    std::vector<void*> out;
    const device_r n(node);
    for (unsigned int i = 0; i < n.get_children_count(); ++i) out.push_back(n.get_child_at(i));
    return out;
}

std::string device_json(int id, const std::string& fields = "") {
    const std::string n = std::to_string(id);
    return R"({"ID": )" + n + R"(, "GuId": "g)" + n + R"(", "SN": "SN)" + n + R"(", "Name": "D)" +
           n + R"(", "URI": "10.0.0.)" + n + R"(:80")" + (fields.empty() ? "" : ", " + fields) +
           "}";
}
// devices is pasted into the array as written, so group_json(6, 5, "2") gives {"ID": 6, "Name":
// "G6", "Comment": "", "ParentID": 5, "Devices": [2]}.
std::string group_json(int id, int parent, const std::string& devices) {
    return R"({"ID": )" + std::to_string(id) + R"(, "Name": "G)" + std::to_string(id) +
           R"(", "Comment": "", "ParentID": )" + std::to_string(parent) + R"(, "Devices": [)" +
           devices + "]}";
}
// Builds a whole account for load(): the server time, one user demo with id 7 and
// UseTransferService 3, and the group and device arrays. The time is what LastUpdate values are
// compared against.
std::string account(const std::string& groups, const std::string& devices,
                    const std::string& time = "2015-08-20T10:11:12") {
    return R"({"time": ")" + time +
           R"(", "users": [{"name": "demo", "pass": "secret", "info": {"ID": 7, "UseTransferService": 3}}],)"
           R"( "groups": [)" +
           groups + R"(], "devices": [)" + devices + "]}";
}

class TreeLoadTest : public WebsvcTreeTest {
protected:
    // Loads through get_group_list, which, as the sign-in test shows, also brings GetDeviceList,
    // and returns the answer that run hands back.
    websvc_test::answer_t reload() {
        return run([&](callback_m* d) { ws_.get_group_list(d); });
    }
    void* root() const { return tree_.get_root(); }
    void* parent_of(void* node) const { return device_r(node).get_parent(); }
};

// Sign-in and one load against the peer's starting account, checked request by request and then
// node by node.
TEST_F(TreeLoadTest, SignInSequenceBuildsTheAccountsTree) {
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    std::string ops;
    for (const auto& r : peer_.requests()) {
        ops += (ops.empty() ? "" : " ") + r.op;
        EXPECT_EQ(r.check, "ok");
    }
    // sign_in sends three operations, and then the load asks for the group list followed by the
    // device list.
    EXPECT_EQ(ops, "AuthenticateV2 GetUserInfo GetTime GetGroupList GetDeviceList");

    void* g5 = tree_.find_group_by_id(5);
    void* g6 = tree_.find_group_by_id(6);
    ASSERT_TRUE(g5 && g6);
    EXPECT_EQ(parent_of(g5), root());
    EXPECT_EQ(parent_of(g6), g5);
    EXPECT_EQ(str(static_cast<_NODE_GROUP_INFO*>(info_of(g5)->Info)->Name), "Shop");
    EXPECT_EQ(str(static_cast<_NODE_GROUP_INFO*>(info_of(g5)->Info)->Comment), "front");
    void* d1 = tree_.find_device_by_id(1);
    void* d2 = tree_.find_device_by_id(2);
    void* d3 = tree_.find_device_by_id(3);
    ASSERT_TRUE(d1 && d2 && d3);
    EXPECT_EQ(parent_of(d1), g5);
    EXPECT_EQ(parent_of(d2), g5);
    EXPECT_EQ(parent_of(d3), g6);
    // The lookup by serial number finds the same node as the lookup by id.
    EXPECT_EQ(tree_.find_device_by_sn("SN0002"), d2);
    EXPECT_EQ(tree_.get_all_device_count(), 3u);

    const _NODE_DEVICE_INFO& r1 = device_of(d1);
    EXPECT_EQ(val(info_of(d1)->NodeType), NODE_DEVICE);
    EXPECT_EQ(str(val(r1.GuId)), "g1");
    EXPECT_EQ(str(val(r1.URI)), "10.0.0.1:80");
    EXPECT_EQ(str(val(r1.EthernetURI)), "192.168.1.10:80");
    EXPECT_EQ(str(val(r1.LoginKey)), "k1");
    EXPECT_EQ(str(val(r1.Name)), "Door");
    EXPECT_EQ(str(val(r1.PowerValue)), "255");
    EXPECT_EQ(str(val(r1.Software)), "1.0");
    EXPECT_EQ(str(val(r1.Description)), "front door");
    // str turns a null text into "(null)", so Screenshot was left without any text.
    EXPECT_EQ(str(val(r1.Screenshot)), "(null)");
    EXPECT_EQ(val(r1.MediaType), 1);
    EXPECT_EQ(val(r1.UseTransferService), 0);
    EXPECT_EQ(val(device_of(d3).Share), 1);
    EXPECT_EQ(val(device_of(d3).OpenPrivacy), 1);

    // 72 s and 12 s before the server time: online; two hours: offline.
    EXPECT_TRUE(device_r(d1).is_online());
    EXPECT_FALSE(device_r(d2).is_online());
    EXPECT_TRUE(device_r(d3).is_online());

    // The recorder's channels at their positions, offline like the recorder.
    EXPECT_EQ(val(info_of(d2)->NodeType), NODE_MULTI_DEVICE);
    const std::vector<void*> channels = children(d2);
    ASSERT_EQ(channels.size(), 3u);
    // Position 0 is only a placeholder: channels are numbered from 1, and each sits at the index
    // of its own number.
    EXPECT_EQ(val(info_of(channels[0])->NodeType), NODE_PLACEHOLDER);
    for (int i = 1; i <= 2; ++i) {
        const _NODE_INFO* c = info_of(channels[static_cast<std::size_t>(i)]);
        EXPECT_EQ(val(c->NodeType), NODE_CHANNEL);
        // Each channel node carries the recorder's id 2 rather than an id of its own.
        EXPECT_EQ(val(c->ID), 2);
        const auto* ch = static_cast<const _NODE_CHANNEL_INFO*>(c->Info);
        EXPECT_EQ(val(ch->ChannelNo), i);
        EXPECT_EQ(str(val(ch->ChannelName)), i == 1 ? "Front" : "Back");
        EXPECT_FALSE(device_r(channels[static_cast<std::size_t>(i)]).is_online());
    }

    // A second load finds every node again and changes nothing.
    ASSERT_EQ(reload(), answer(0, true));
    // The reload returns the same node pointers, so existing nodes are updated in place instead of
    // being built anew.
    EXPECT_EQ(tree_.find_device_by_id(1), d1);
    EXPECT_EQ(tree_.find_group_by_id(6), g6);
    EXPECT_EQ(tree_.get_all_device_count(), 3u);
}

TEST_F(TreeLoadTest, IndentedRepliesReadTheSame) {
    // Whitespace between elements must not count as child nodes: the
    // sign-in replies are walked by position.
    ASSERT_EQ(peer_.control("pretty on"), "ok");
    ASSERT_EQ(sign_in(), answer(0, true));
    EXPECT_EQ(val(ws_.user_info()->ID), 7);
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_EQ(tree_.get_all_device_count(), 3u);
    EXPECT_EQ(children(tree_.find_device_by_id(2)).size(), 3u);
    // The server time keeps the milliseconds the peer sent, and logout still succeeds afterwards.
    EXPECT_STREQ(ws_.server_time(), "2015-08-20T10:11:12.345");
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }), answer(0, true));
}

// Group 6 is listed before its parent 5, so the first load skips it and its device 2 falls to the
// root. The second load already has group 5 and creates group 6 under it.
TEST_F(TreeLoadTest, GroupsAreCreatedOnlyUnderAKnownParent) {
    ASSERT_EQ(sign_in(), answer(0, true));
    load(account(group_json(6, 5, "2") + "," + group_json(5, 0, "1"),
                 device_json(1) + "," + device_json(2)));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_EQ(tree_.find_group_by_id(6), nullptr) << "its parent came later in the list";
    ASSERT_NE(tree_.find_group_by_id(5), nullptr);
    EXPECT_EQ(parent_of(tree_.find_device_by_id(2)), root()) << "a missing group means the root";
    // The next load finds the parent first.
    ASSERT_EQ(reload(), answer(0, true));
    void* g6 = tree_.find_group_by_id(6);
    ASSERT_NE(g6, nullptr);
    EXPECT_EQ(parent_of(g6), tree_.find_group_by_id(5));
    EXPECT_EQ(parent_of(tree_.find_device_by_id(2)), g6);

    // In parent order both are created at once.
    load(account(group_json(15, 0, "") + "," + group_json(16, 15, "1"), device_json(1)));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    ASSERT_NE(tree_.find_group_by_id(16), nullptr);
    EXPECT_EQ(parent_of(tree_.find_group_by_id(16)), tree_.find_group_by_id(15));
    EXPECT_EQ(tree_.find_group_by_id(5), nullptr) << "groups no longer listed are removed";
    // Device 2 is missing from the new device list, so it is removed along with group 5.
    EXPECT_EQ(tree_.find_device_by_id(2), nullptr);
}

// Moves, removals and additions across loads of changed accounts, each load followed by a fresh
// sign_in.
TEST_F(TreeLoadTest, DevicesMoveRemovedAndAddedAcrossLoads) {
    load(account(
        group_json(5, 0, "1") + "," + group_json(6, 0, "1,2") + "," + group_json(7, 0, "4,9"),
        device_json(1) + "," + device_json(2) + "," + device_json(3) + "," + device_json(4)));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    // Listed by group 5 and then group 6 of the same reply: under group 6.
    EXPECT_EQ(parent_of(tree_.find_device_by_id(1)), tree_.find_group_by_id(6));
    // In the device list only: under the root.
    EXPECT_EQ(parent_of(tree_.find_device_by_id(3)), root());
    // In a group only: removed.
    EXPECT_EQ(tree_.find_device_by_id(9), nullptr);
    EXPECT_EQ(parent_of(tree_.find_device_by_id(4)), tree_.find_group_by_id(7));
    // Devices 1 to 4 come from the device list; device 9, listed only by group 7, adds none.
    EXPECT_EQ(tree_.get_all_device_count(), 4u);

    // Group 7 goes away while device 4 stays listed: it comes back under
    // the root. Device 3 is no longer listed at all.
    load(account(group_json(5, 0, "1") + "," + group_json(6, 0, "2"),
                 device_json(1) + "," + device_json(2) + "," + device_json(4)));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_EQ(tree_.find_group_by_id(7), nullptr);
    ASSERT_NE(tree_.find_device_by_id(4), nullptr);
    EXPECT_EQ(parent_of(tree_.find_device_by_id(4)), root());
    EXPECT_EQ(tree_.find_device_by_id(3), nullptr);
    EXPECT_EQ(tree_.find_device_by_sn("SN3"), nullptr);
    EXPECT_EQ(parent_of(tree_.find_device_by_id(1)), tree_.find_group_by_id(5));
    EXPECT_EQ(tree_.get_all_device_count(), 3u);

    // An empty group list keeps the groups (their devices go to no group
    // and stay where they are).
    load(account("", device_json(1) + "," + device_json(2)));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_NE(tree_.find_group_by_id(5), nullptr);
    EXPECT_EQ(parent_of(tree_.find_device_by_id(1)), tree_.find_group_by_id(5));
    // Device 4, dropped from the device list, is removed even though the groups stayed.
    EXPECT_EQ(tree_.find_device_by_id(4), nullptr);
    // An empty device list empties the tree below the root.
    load(account("", ""));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_EQ(tree_.get_all_device_count(), 0u);
    // After the last load the root has no children at all, groups included.
    EXPECT_TRUE(children(root()).empty());
}

// Each case gives one device a Channel text. Traced from the cases: ",1:A" and "3:Door:Left" stay
// plain devices with no children, while "3:Door:Left,1:X" names position 3 DoorLeft, without the
// second colon, and needs positions 0 to 3. The numbers -3, 1025, 2000 and 99999 are skipped, a
// missing number counts as 0, and names are cut to 255 characters.
TEST_F(TreeLoadTest, ChannelTexts) {
    const std::string long_name(300, 'n');
    const struct {
        std::string channel;
        _NODE_TYPE type;
        std::vector<std::pair<int, std::string>> named;  // position, name
        std::size_t positions;
    } cases[] = {
        {"1:Front,2:Back", NODE_MULTI_DEVICE, {{1, "Front"}, {2, "Back"}}, 3},
        {",1:A", NODE_DEVICE, {}, 0},
        {"3:Door:Left", NODE_DEVICE, {}, 0},
        {"3:Door:Left,1:X", NODE_MULTI_DEVICE, {{3, "DoorLeft"}, {1, "X"}}, 4},
        {"1:A,,2:B,", NODE_MULTI_DEVICE, {{1, "A"}, {2, "B"}}, 3},
        // Numbers outside the channel range are skipped, never positions.
        {"-3:Neg,2:B", NODE_MULTI_DEVICE, {{2, "B"}}, 3},
        {"99999:Big,1:A", NODE_MULTI_DEVICE, {{1, "A"}}, 2},
        {"2000:Big,1025:Big,1:A", NODE_MULTI_DEVICE, {{1, "A"}}, 2},
        {"x:NoNumber,1:A", NODE_MULTI_DEVICE, {{0, "NoNumber"}, {1, "A"}}, 2},
        {"1:" + long_name + ",2:B",
         NODE_MULTI_DEVICE,
         {{1, long_name.substr(0, 255)}, {2, "B"}},
         3},
    };
    // All cases go into one account with device ids 1 upward in case order, so the checks below
    // find each case with the same counter.
    int id = 0;
    std::string devices;
    for (const auto& c : cases) {
        if (id) devices += ",";
        ++id;
        devices += device_json(id, R"("Channel": ")" + c.channel + "\"");
    }
    load(account("", devices));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    id = 0;
    for (const auto& c : cases) {
        void* d = tree_.find_device_by_id(++id);
        ASSERT_NE(d, nullptr) << c.channel;
        EXPECT_EQ(val(info_of(d)->NodeType), c.type) << c.channel;
        // The record keeps the Channel text exactly as it was sent, whatever nodes it produced.
        EXPECT_EQ(str(val(device_of(d).Channel)), c.channel);
        const std::vector<void*> list = children(d);
        EXPECT_EQ(list.size(), c.positions) << c.channel;
        for (const auto& [position, name] : c.named) {
            // A named position past the end fails here rather than indexing out of range.
            ASSERT_LT(static_cast<std::size_t>(position), list.size()) << c.channel;
            const _NODE_INFO* info = info_of(list[static_cast<std::size_t>(position)]);
            ASSERT_EQ(val(info->NodeType), NODE_CHANNEL) << c.channel;
            const auto* ch = static_cast<const _NODE_CHANNEL_INFO*>(info->Info);
            EXPECT_EQ(val(ch->ChannelNo), position) << c.channel;
            EXPECT_EQ(str(val(ch->ChannelName)), name) << c.channel;
        }
    }
    // A reload rebuilds the channel list rather than adding to it.
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_EQ(children(tree_.find_device_by_id(1)).size(), 3u);
    // A device that now lists one channel loses the channel nodes it had.
    load(account("", device_json(1, R"("Channel": "1:Only")")));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    void* single = tree_.find_device_by_id(1);
    ASSERT_NE(single, nullptr);
    // With a single channel, device 1 turns from NODE_MULTI_DEVICE back into NODE_DEVICE, and its
    // channel nodes are removed.
    EXPECT_EQ(val(info_of(single)->NodeType), NODE_DEVICE);
    EXPECT_TRUE(children(single).empty());
}

// With the server time at 10:11:12.345, a LastUpdate 899 s earlier is online and one 900 s earlier
// is offline; later or equal times count as online. Each device has two channels, and both must
// carry the device's flag.
TEST_F(TreeLoadTest, OnlineWithinNineHundredSecondsOfTheServerTime) {
    const struct {
        const char* last_update;
        bool online;
    } cases[] = {
        {"2015-08-20T09:56:13", true},   // 899 s before
        {"2015-08-20T09:56:12", false},  // 900 s before
        {"2015-08-20T10:12:12", true},   // in the future
        {"2015-08-20T10:11:12", true},   // the same second
        {"2014-01-01T00:00:00", false},
    };
    std::string devices;
    int id = 0;
    for (const auto& c : cases) {
        if (id) devices += ",";
        ++id;
        devices += device_json(
            id, R"("LastUpdate": ")" + std::string(c.last_update) + R"(", "Channel": "1:A,2:B")");
    }
    // One more device with no LastUpdate at all, checked after the loop.
    devices += "," + device_json(++id, R"("Channel": "1:A,2:B")");  // no LastUpdate
    load(account("", devices, "2015-08-20T10:11:12.345"));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    id = 0;
    for (const auto& c : cases) {
        void* d = tree_.find_device_by_id(++id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(device_r(d).is_online(), c.online) << c.last_update;
        for (void* ch : children(d)) {
            if (val(info_of(ch)->NodeType) == NODE_CHANNEL) {
                EXPECT_EQ(device_r(ch).is_online(), c.online) << c.last_update;
            }
        }
    }
    // Not compared: the flag is left alone, and the channels follow it.
    void* unknown = tree_.find_device_by_id(++id);
    EXPECT_FALSE(device_r(unknown).is_online());
    // The flag is set by hand here and must survive the reload.
    device_r(unknown).set_online(true);
    ASSERT_EQ(reload(), answer(0, true));
    EXPECT_TRUE(device_r(unknown).is_online());
    for (void* ch : children(unknown)) {
        if (val(info_of(ch)->NodeType) == NODE_CHANNEL) {
            EXPECT_TRUE(device_r(ch).is_online());
        }
    }
}

// get_device_list runs alone, with no GetTime first, so there is no server time to compare
// against. A LastUpdate equal to the account time still leaves the device offline, and with no
// group list it sits under the root.
TEST_F(TreeLoadTest, WithoutServerTimeNoFlagChanges) {
    load(account("", device_json(1, R"("LastUpdate": "2015-08-20T10:11:12")")));
    ASSERT_EQ(sign_in(), answer(0, true));
    // The device list alone, before any server time.
    ASSERT_EQ(run([&](callback_m* d) { ws_.get_device_list(d); }), answer(0, true));
    void* d = tree_.find_device_by_id(1);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(device_r(d).is_online());
    EXPECT_EQ(parent_of(d), root());
    EXPECT_EQ(val(device_of(d).UseTransferService), 3) << "copied from the user record";
}

// Device entries with id 0, id -5 or no ID, and group references 0 and -4, create nothing. The
// root, a group node with no name, is left untouched, and only device 1 loads, under group 5.
TEST_F(TreeLoadTest, EntriesWithoutAUsableIdNeverReachTheRoot) {
    load(account(group_json(5, 0, "0,-4,1"), device_json(0) + "," + device_json(-5) + "," +
                                                 R"({"Name": "no id"})" + "," + device_json(1)));
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    const _NODE_INFO* r = info_of(root());
    EXPECT_EQ(val(r->NodeType), NODE_GROUP);
    EXPECT_EQ(static_cast<_NODE_GROUP_INFO*>(r->Info)->Name, nullptr);
    EXPECT_EQ(tree_.get_all_device_count(), 1u);
    EXPECT_EQ(parent_of(tree_.find_device_by_id(1)), tree_.find_group_by_id(5));
}

// A connection closed with no reply fails the load with k_websvc_bad_reply, and a 500 status fails
// it with k_websvc_bad_status. After both, the tree still holds everything from the first load.
TEST_F(TreeLoadTest, FailedListsLeaveTheTree) {
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    script("GetGroupList close");
    EXPECT_EQ(reload(), answer(static_cast<int>(k_websvc_bad_reply), false));
    script("GetDeviceList status 500 Internal Server Error");
    EXPECT_EQ(reload(), answer(static_cast<int>(k_websvc_bad_status), false));
    EXPECT_EQ(tree_.get_all_device_count(), 3u);
    EXPECT_NE(tree_.find_group_by_id(6), nullptr);
}

// A reply that holds no readable list is a failure, never an empty list:
// the tree stays exactly as it was. Only a well-formed empty list empties it.
TEST_F(TreeLoadTest, UnreadableListsFailAndKeepTheTree) {
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    ASSERT_EQ(tree_.get_all_device_count(), 3u);
    const char* cases[] = {
        "GetDeviceList nolengthcut 300",  // cut short, no length to tell
        "GetDeviceList nul 200",          // a NUL byte inside the list
        "GetDeviceList body this is no XML at all",
        "GetDeviceList body <html><body>Service Unavailable</body></html>\r\n",
        "GetDeviceList result <DeviceInfo><ID>1</ID>",  // result element does not parse
        "GetDeviceList body <soap:Envelope><soap:Body></soap:Body></soap:Envelope>",
        "GetGroupList body not XML either",
        "GetGroupList nolengthcut 250",
    };
    for (const char* c : cases) {
        // Each script breaks one reply. Every case must fail with k_websvc_bad_status and leave
        // the three devices, group 6 and device 2 in place.
        script(c);
        EXPECT_EQ(reload(), answer(static_cast<int>(k_websvc_bad_status), false)) << c;
        EXPECT_EQ(tree_.get_all_device_count(), 3u) << c;
        EXPECT_NE(tree_.find_group_by_id(6), nullptr) << c;
        EXPECT_NE(tree_.find_device_by_id(2), nullptr) << c;
    }
    // A well-formed empty list is the platform saying there is nothing.
    script("GetDeviceList result ");
    EXPECT_EQ(reload(), answer(0, true));
    EXPECT_EQ(tree_.get_all_device_count(), 0u);
}

// A large list sent without a Content-Length line arrives whole: the
// reply ends with its envelope or the connection, not with a first read.
TEST_F(TreeLoadTest, ListWithoutLengthLoadsWholeOrFailsWhenCut) {
    // About 5 MB of device list; loading it takes seconds in a checked build,
    // so its answer gets a wait of its own.
    constexpr int k_large_list_wait_ms = 120'000;
    // Both loads of the large list go through run with the longer wait instead of its default.
    const auto reload_large = [&] {
        return run([&](callback_m* d) { ws_.get_group_list(d); }, k_large_list_wait_ms);
    };
    // The peer's generated account holds 10000 devices, as the count below confirms.
    ASSERT_EQ(peer_.control("generate 10 10000 0"), "ok");
    ASSERT_EQ(sign_in(), answer(0, true));
    script("GetDeviceList nolengthsplit 1024 0");
    ASSERT_EQ(reload_large(), answer(0, true));
    // All 10000 devices arrive, device 10000 included, so nothing of the reply sent in pieces was
    // lost.
    EXPECT_EQ(tree_.get_all_device_count(), 10000u);
    ASSERT_NE(tree_.find_device_by_id(10000), nullptr);

    // The same reply cut in the middle keeps the tree that was loaded.
    script("GetDeviceList nolengthcut 2500000");
    // Cut partway, the reply fails with k_websvc_bad_status, and the 10000 devices from the
    // previous load stay.
    EXPECT_EQ(reload_large(), answer(static_cast<int>(k_websvc_bad_status), false));
    EXPECT_EQ(tree_.get_all_device_count(), 10000u);
}

// get_device_info refreshes one node. An empty or null id, or a null node, is answered with
// answer(1, false). A valid id sends exactly one request and replaces the record, while the node
// keeps its own id.
TEST_F(TreeLoadTest, SingleDeviceRefresh) {
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    // Wraps the node with id 2, the recorder in the starting account.
    device_r node(tree_.find_device_by_id(2));
    ASSERT_TRUE(node);
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_device_info("", &node, d); }), answer(1, false));
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_device_info(nullptr, &node, d); }),
              answer(1, false));
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_device_info("2", nullptr, d); }), answer(1, false));
    const std::size_t sent = peer_.requests().size();
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_device_info("2", &node, d); }), answer(0, true));
    EXPECT_EQ(peer_.requests().size(), sent + 1);
    const _NODE_INFO* info = info_of(node.x_self());
    EXPECT_EQ(val(info->ID), 2) << "the node keeps its id";
    // The refreshed record is a plain device, although the node was loaded as NODE_MULTI_DEVICE.
    EXPECT_EQ(val(info->NodeType), NODE_DEVICE);
    EXPECT_EQ(str(val(device_of(node.x_self()).GuId)), "2") << "filled from the ID element";
    EXPECT_EQ(str(val(device_of(node.x_self()).Name)), "NVR");
    EXPECT_EQ(val(device_of(node.x_self()).UseTransferService), 0);
    // An unknown id replaces the record with empty fields, as the platform
    // answers.
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_device_info("77", &node, d); }), answer(0, true));
    EXPECT_EQ(str(val(device_of(node.x_self()).Name)), "(null)");
    EXPECT_EQ(val(info_of(node.x_self())->ID), 2);
}

// Copies a text with mem_strdup so the relay records get their own heap strings; null passes
// through as null.
char* text(const char* t) {
    return t ? mem_strdup(t) : nullptr;
}

// One transfer service, S1, goes into the service list, and two device settings go into the config
// list. ApplyTransferConfigs writes S1's NAT and relay addresses into device 1, and only the flag
// into device 3, whose S9 matches no service.
TEST_F(TreeLoadTest, RelaySettingsAreWrittenIntoTheDevices) {
    ASSERT_EQ(sign_in(), answer(0, true));
    ASSERT_EQ(reload(), answer(0, true));
    auto* service =
        static_cast<QVTransferServiceInfoEx*>(mem_zalloc(sizeof(QVTransferServiceInfoEx)));
    service->NATServerIP1 = text("1.1.1.1");
    service->NATServerPort1 = 3478;
    service->NATServerIP2 = text("2.2.2.2");
    service->NATServerPort2 = 3479;
    service->RelayServerIP = text("3.3.3.3");
    service->RelayServerPort = 9000;
    service->TransferServiceID = text("S1");
    ws_.transfer_info_list()->push_back(service);
    // add appends one device's setting to impl's list; the setting names its service by the text
    // that TransferServiceID holds.
    const auto add = [&](int device, const char* service_id, int use) {
        auto* c =
            static_cast<_QVDeviceTransferConfig*>(mem_zalloc(sizeof(_QVDeviceTransferConfig)));
        c->DeviceID = device;
        c->ServiceID = text(service_id);
        c->UseTransferService = use;
        impl()->TransferConfigList_()->push_back(c);
    };
    add(1, "S1", 1);
    add(3, "S9", 2);  // no such service: the flag only
    // Returns true here because both settings name devices that are in the tree.
    EXPECT_TRUE(impl()->ApplyTransferConfigs());
    void* d1 = tree_.find_device_by_id(1);
    EXPECT_EQ(val(device_of(d1).UseTransferService), 1);
    void* record = nullptr;
    int size = 0;
    device_r(d1).get_device_config(DEVICE_COMMAND_TRANSFER, &record, &size);
    const _NODE_TRANSFER_INFO* relay = static_cast<_NODE_INFO*>(record)->TransferInfo;
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(str(val(relay->NATServerIP1)), "1.1.1.1");
    EXPECT_EQ(val(relay->NATServerPort2), 3479);
    EXPECT_EQ(str(val(relay->RelayServerIP)), "3.3.3.3");
    EXPECT_EQ(val(relay->RelayServerPort), 9000);
    void* d3 = tree_.find_device_by_id(3);
    EXPECT_EQ(val(device_of(d3).UseTransferService), 2);
    device_r(d3).get_device_config(DEVICE_COMMAND_TRANSFER, &record, &size);
    // Device 3 has a transfer record, but its NAT address stays null.
    EXPECT_EQ(val(static_cast<_NODE_INFO*>(record)->TransferInfo->NATServerIP1), nullptr);
    // A setting for a camera that is not in the tree stops the walk; id 0
    // is no camera (it would be the root).
    add(0, "S1", 1);
    // The setting for id 0 makes the walk return false, and the root's group name is still null,
    // so the setting never touched the root.
    EXPECT_FALSE(impl()->ApplyTransferConfigs());
    EXPECT_EQ(static_cast<_NODE_GROUP_INFO*>(info_of(root())->Info)->Name, nullptr);
}

}  // namespace
