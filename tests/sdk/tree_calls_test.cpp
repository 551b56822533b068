// The tree and node calls on a tree built by hand: walks, lookups, node
// values with their presets, online statistics, and reads kept apart from a
// rebuild by the tree's lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sdk/sdk.h"
#include "support/hand_tree.h"

namespace {

using sdk_test::device_fields;
using sdk_test::hand_tree;

// Maps a null text to "(null)", so that a null result and an expected null compare equal and both
// print readably.
std::string str(const char* text) {
    return text ? text : "(null)";
}

// Root
//   Shop (group 5)
//     Door: single-channel device 1, offline
//     NVR: device 2 with four channels, channels 1 and 3 online
//   Back (group 6): empty
class TreeCalls : public ::testing::Test {
protected:
    // Builds the tree drawn above. The door gets every field except the ethernet URI. The NVR's
    // fields stop at its URI, so it has no power text. channel is the NVR's second child, channel
    // 1, which is online.
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        shop = t.group(5, t.root(), "Shop");
        door = t.device(1, shop, {"SN0001", "Door", "guid-1", "10.0.0.1:80", nullptr, "k1", "1023"},
                        false);
        nvr = t.device(2, shop, {"SN0002", "NVR", "guid-2", "10.0.0.2:80"}, true, 4, {1, 3});
        back = t.group(6, t.root(), "Back");
        ASSERT_EQ(sdk_node_get_child_at(t.node(nvr), 1, &channel), SDK_OK);
        ASSERT_NE(channel, nullptr);
    }

    // The tree outlives every test body; its destructor releases the tree handle and then the
    // store.
    hand_tree t;
    void* shop = nullptr;
    void* door = nullptr;
    void* nvr = nullptr;
    void* back = nullptr;
    sdk_node_handle channel = nullptr;
};

TEST_F(TreeCalls, WalksAndLookups) {
    sdk_node_handle n = nullptr;
    ASSERT_EQ(sdk_tree_get_root(t.handle, &n), SDK_OK);
    EXPECT_EQ(n, t.root());

    int count = -1;
    ASSERT_EQ(sdk_node_get_child_count(n, &count), SDK_OK);
    EXPECT_EQ(count, 2);
    // n is both input and output: the root is read before its first child is written back into n.
    ASSERT_EQ(sdk_node_get_child_at(n, 0, &n), SDK_OK);
    EXPECT_EQ(n, shop);
    sdk_node_handle past = t.node(door);
    // Index 2 is one past Shop's two devices: the call still succeeds and presets the output to
    // null.
    EXPECT_EQ(sdk_node_get_child_at(t.node(shop), 2, &past), SDK_OK);
    EXPECT_EQ(past, nullptr);
    past = t.node(door);
    EXPECT_EQ(sdk_node_get_child_at(t.node(shop), -1, &past), SDK_ERR_PARAM);
    EXPECT_EQ(past, t.node(door));  // refused before its preset

    // The device list holds the door and the NVR; the NVR's four channels are not counted.
    ASSERT_EQ(sdk_tree_get_device_count(t.handle, &count), SDK_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(sdk_tree_get_device_at(t.handle, 1, &n), SDK_OK);
    EXPECT_EQ(n, nvr);
    ASSERT_EQ(sdk_tree_get_device_at(t.handle, 2, &n), SDK_OK);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(sdk_tree_get_device_at(t.handle, -1, &n), SDK_ERR_PARAM);

    ASSERT_EQ(sdk_tree_find_by_sn(t.handle, "SN0002", &n), SDK_OK);
    EXPECT_EQ(n, nvr);
    // An unknown serial number is not an error: the call succeeds and yields null.
    ASSERT_EQ(sdk_tree_find_by_sn(t.handle, "SN9999", &n), SDK_OK);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(sdk_tree_find_by_sn(t.handle, nullptr, &n), SDK_ERR_PARAM);

    // Groups first: Back and Shop change places by name order.
    EXPECT_EQ(sdk_tree_sort(t.handle, nullptr, SORT_MODE_DEFAULT), 0);
    ASSERT_EQ(sdk_node_get_child_at(t.node(t.root()), 0, &n), SDK_OK);
    EXPECT_EQ(n, back);
}

TEST_F(TreeCalls, NodeValuesAndTheirPresets) {
    int type = -1;
    unsigned id = 0;
    char* text = nullptr;
    int64_t power = 0;
    _NODE_CHANNEL_INFO* ch = nullptr;

    ASSERT_EQ(sdk_node_get_type(t.node(nvr), &type), SDK_OK);
    EXPECT_EQ(type, NODE_MULTI_DEVICE);
    ASSERT_EQ(sdk_node_get_type(channel, &type), SDK_OK);
    EXPECT_EQ(type, NODE_CHANNEL);
    ASSERT_EQ(sdk_node_get_id(t.node(shop), &id), SDK_OK);
    EXPECT_EQ(id, 5u);

    // Each row gives a text call, the node, the expected code and the expected text, where null
    // means the output ends up null.
    struct text_row {
        const char* what;
        int (*call)(sdk_node_handle, char**);
        void* node;
        int code;
        const char* text;
    };
    const text_row rows[] = {
        {"guid of a device", sdk_node_get_guid, door, SDK_OK, "guid-1"},
        {"guid of a group", sdk_node_get_guid, shop, SDK_OK, "Shop"},
        // A channel stands for its device.
        {"guid of a channel", sdk_node_get_guid, channel, SDK_OK, "guid-2"},
        {"sn of a device", sdk_node_get_sn, door, SDK_OK, "SN0001"},
        {"sn of a group", sdk_node_get_sn, shop, SDK_ERR_PARAM, nullptr},
        {"sn of a channel", sdk_node_get_sn, channel, SDK_ERR_PARAM, nullptr},
        {"uri of a device", sdk_node_get_uri, nvr, SDK_OK, "10.0.0.2:80"},
        {"uri of a group", sdk_node_get_uri, back, SDK_ERR_PARAM, nullptr},
        {"name of a device", sdk_node_get_name, nvr, SDK_OK, "NVR"},
        {"name of a group", sdk_node_get_name, back, SDK_OK, "Back"},
        {"name of a channel", sdk_node_get_name, channel, SDK_OK, "ch1"},
    };
    for (const text_row& r : rows) {
        SCOPED_TRACE(r.what);
        // Starting from a non-null marker shows that each call writes its output even when it
        // fails.
        text = reinterpret_cast<char*>(1);
        EXPECT_EQ(r.call(t.node(r.node), &text), r.code);
        EXPECT_EQ(str(text), str(r.text));
    }

    // The door's power text "1023" reads as 1023. The NVR has no power text and a group has none
    // at all; both fail with the output preset to -1.
    ASSERT_EQ(sdk_node_get_power_value(t.node(door), &power), SDK_OK);
    EXPECT_EQ(power, 1023);
    power = 0;
    EXPECT_EQ(sdk_node_get_power_value(t.node(nvr), &power), SDK_ERR_PARAM);  // no text
    EXPECT_EQ(power, -1);
    power = 0;
    EXPECT_EQ(sdk_node_get_power_value(t.node(shop), &power), SDK_ERR_PARAM);
    EXPECT_EQ(power, -1);

    // Channel info belongs to channel nodes only; on a device the call fails and nulls the output.
    ASSERT_EQ(sdk_node_get_channel_info(channel, &ch), SDK_OK);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(+ch->ChannelNo, 1);
    EXPECT_EQ(sdk_node_get_channel_info(t.node(nvr), &ch), SDK_ERR_PARAM);
    EXPECT_EQ(ch, nullptr);

    bool online = false;
    ASSERT_EQ(sdk_node_is_online(t.node(nvr), &online), SDK_OK);
    EXPECT_TRUE(online);
    ASSERT_EQ(sdk_node_is_online(t.node(door), &online), SDK_OK);
    EXPECT_FALSE(online);

    // A device without a serial number answers with a null text.
    void* bare = t.device(3, back, {}, false);
    text = reinterpret_cast<char*>(1);
    EXPECT_EQ(sdk_node_get_sn(t.node(bare), &text), SDK_OK);
    EXPECT_EQ(text, nullptr);

    // Null arguments.
    EXPECT_EQ(sdk_node_get_type(nullptr, &type), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_node_get_type(t.node(door), nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_node_get_guid(nullptr, &text), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_node_is_online(nullptr, &online), SDK_ERR_PARAM);
}

TEST_F(TreeCalls, AChannelWithoutItsDeviceHasNoGuid) {
    // A channel node outside any device, as a reload leaves one it detached.
    device_r lone;
    // lone is a fresh node holding a channel record with no parent device, so the lookup that
    // passes a channel's guid on to its device has nothing to reach.
    lone.x_new_instance();
    _NODE_CHANNEL_INFO ch{0, nullptr};
    _NODE_INFO record{9, NODE_CHANNEL, &ch, nullptr};
    lone.set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(sdk_node_get_guid(static_cast<sdk_node_handle>(lone.x_self()), &text), SDK_ERR_PARAM);
    EXPECT_EQ(text, nullptr);
    lone.release();
}

TEST_F(TreeCalls, OnlineStatistics) {
    struct row {
        void* node;
        int online, total;
    };
    // Shop totals five, the door plus the NVR's four channels, with two online. The root adds only
    // the empty Back. The NVR alone is 2 of 4. The door counts in Shop's total but reports 0 of 0
    // for itself, and a null node also succeeds with 0 of 0.
    for (const row r : {row{shop, 2, 5}, row{t.root(), 2, 5}, row{nvr, 2, 4}, row{door, 0, 0},
                        row{back, 0, 0}, row{nullptr, 0, 0}}) {
        int online = -1, total = -1;
        ASSERT_EQ(sdk_node_get_online_stats(t.node(r.node), &online, &total), SDK_OK);
        EXPECT_EQ(online, r.online);
        EXPECT_EQ(total, r.total);
    }
    int n = 0;
    EXPECT_EQ(sdk_node_get_online_stats(t.node(shop), nullptr, &n), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_node_get_online_stats(t.node(shop), &n, nullptr), SDK_ERR_PARAM);
}

TEST_F(TreeCalls, OnlineStatisticsOfAVeryWideTree) {
    // More groups than a fixed walk of 10,240 entries could queue.
    constexpr int k_groups = 10300;
    // 10,300 empty groups under Back, with a device added below under the last one.
    for (int i = 0; i < k_groups; ++i) t.group(100 + i, back, "g");
    void* last = nullptr;
    // The child handle is written straight into the void* last through the cast.
    ASSERT_EQ(sdk_node_get_child_at(t.node(back), k_groups - 1,
                                    reinterpret_cast<sdk_node_handle*>(&last)),
              SDK_OK);
    // The new device is online, so the root's counts grow from 2 of 5 to 3 of 6. They only do so
    // if the walk reaches past every group.
    t.device(50, last, {}, true);
    int online = 0, total = 0;
    ASSERT_EQ(sdk_node_get_online_stats(t.node(t.root()), &online, &total), SDK_OK);
    EXPECT_EQ(online, 3);
    EXPECT_EQ(total, 6);
}

TEST_F(TreeCalls, AReleasedTreeAnswersNoObject) {
    hand_tree other;
    // hand_tree's destructor later releases this handle again, which answers SDK_ERR_NO_OBJECT
    // just like the second release here.
    ASSERT_EQ(sdk_tree_release(other.handle), SDK_OK);
    EXPECT_EQ(sdk_tree_release(other.handle), SDK_ERR_NO_OBJECT);
    sdk_node_handle n = t.node(door);
    int count = -1;
    // n is preset to the door so the refusal can be seen to null it.
    EXPECT_EQ(sdk_tree_get_root(other.handle, &n), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(sdk_tree_get_device_count(other.handle, &count), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_tree_sort(other.handle, nullptr, SORT_MODE_DEFAULT), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_tree_find_by_sn(other.handle, "SN0001", &n), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_tree_get_device_at(other.handle, 0, &n), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_tree_release(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_tree_get_root(nullptr, &n), SDK_ERR_PARAM);
}

TEST_F(TreeCalls, NodeReadsWaitForARebuildToEnd) {
    // A reload holds the tree's lock for its whole pass.
    t.store.lock();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char* name = nullptr;
        sdk_node_get_name(t.node(door), &name);
        done = true;
    });
    // The pause gives the reader time to reach the lock; done still being false shows it is held
    // there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    // Unlocking lets the blocked read finish, and join waits for it before done is checked.
    t.store.unlock();
    reader.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
