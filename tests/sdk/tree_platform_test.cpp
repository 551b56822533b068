// The tree and node calls on the tree the session loads from the simulated
// platform.

#include <gtest/gtest.h>

#include <string>

#include "sdk/sdk.h"
#include "support/sdk_platform.h"
#include "tests/support/packed_value.h"

namespace {

using sdk_test::device_json;

std::string str(const char* text) {
    return text ? text : "(null)";
}

// Shop: a single-channel device that is offline, a recorder with two
// channels that is online, and one with two channels that is offline.
const std::string k_groups = sdk_test::group_json(5, 0, "Shop", "1, 2, 3");
const std::string k_devices = device_json(1, "SN0001", "2015-08-20T08:00:00", "1:Door") + ", " +
                              device_json(2, "SN0002", "2015-08-20T10:11:00", "1:Front,2:Back") +
                              ", " +
                              device_json(3, "SN0003", "2015-08-20T07:00:00", "1:Gate,2:Yard");

class TreeFromPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_.started()) << peer_.error();
        ASSERT_EQ(peer_.control("fixture " + sdk_test::account_json(k_groups, k_devices)), "ok");
        sdk_test::login_param login(peer_.port());
        ASSERT_EQ(sdk_server_login(&login.p, &server_, nullptr, 0), SDK_OK);
        ASSERT_EQ(sdk_server_get_group_list(server_), SDK_OK);
        ASSERT_EQ(sdk_tree_get(server_, &tree_), SDK_OK);
        ASSERT_NE(tree_, nullptr);
    }
    void TearDown() override {
        if (tree_) sdk_tree_release(tree_);
        if (server_) sdk_server_logout(server_);
    }

    websvc_test::platform peer_;
    sdk_server_handle server_ = nullptr;
    sdk_tree_handle tree_ = nullptr;
};

TEST_F(TreeFromPlatform, CountsNamesAndTheChannelsDevice) {
    sdk_node_handle root = nullptr, shop = nullptr, nvr = nullptr, channel = nullptr;
    ASSERT_EQ(sdk_tree_get_root(tree_, &root), SDK_OK);
    ASSERT_EQ(sdk_node_get_child_at(root, 0, &shop), SDK_OK);
    char* text = nullptr;
    ASSERT_EQ(sdk_node_get_name(shop, &text), SDK_OK);
    EXPECT_EQ(str(text), "Shop");

    int online = -1, total = -1;
    ASSERT_EQ(sdk_node_get_online_stats(shop, &online, &total), SDK_OK);
    EXPECT_EQ(online, 2);
    EXPECT_EQ(total, 5);
    int count = 0;
    ASSERT_EQ(sdk_tree_get_device_count(tree_, &count), SDK_OK);
    EXPECT_EQ(count, 3);

    ASSERT_EQ(sdk_tree_find_by_sn(tree_, "SN0002", &nvr), SDK_OK);
    ASSERT_NE(nvr, nullptr);
    int type = 0;
    ASSERT_EQ(sdk_node_get_type(nvr, &type), SDK_OK);
    EXPECT_EQ(type, NODE_MULTI_DEVICE);
    int64_t power = 0;
    ASSERT_EQ(sdk_node_get_power_value(nvr, &power), SDK_OK);
    EXPECT_EQ(power, 1023);
    ASSERT_EQ(sdk_node_get_uri(nvr, &text), SDK_OK);
    EXPECT_EQ(str(text), "10.0.0.2:80");

    // Channel numbers are positions: channel 1 is the second child.
    ASSERT_EQ(sdk_node_get_child_at(nvr, 1, &channel), SDK_OK);
    ASSERT_EQ(sdk_node_get_name(channel, &text), SDK_OK);
    EXPECT_EQ(str(text), "Front");
    ASSERT_EQ(sdk_node_get_guid(channel, &text), SDK_OK);
    EXPECT_EQ(str(text), "guid-2");
    bool on = false;
    ASSERT_EQ(sdk_node_is_online(channel, &on), SDK_OK);
    EXPECT_TRUE(on);
}

TEST_F(TreeFromPlatform, TheHandleOutlivesReloadAndSignOut) {
    ASSERT_EQ(sdk_server_get_group_list(server_), SDK_OK);
    sdk_node_handle node = nullptr;
    ASSERT_EQ(sdk_tree_find_by_sn(tree_, "SN0003", &node), SDK_OK);
    ASSERT_NE(node, nullptr);

    ASSERT_EQ(sdk_server_logout(server_), SDK_OK);
    server_ = nullptr;
    // The tree handle holds the tree of its own.
    char* sn = nullptr;
    ASSERT_EQ(sdk_node_get_sn(node, &sn), SDK_OK);
    EXPECT_EQ(str(sn), "SN0003");
    EXPECT_EQ(sdk_tree_release(tree_), SDK_OK);
    EXPECT_EQ(sdk_tree_release(tree_), SDK_ERR_NO_OBJECT);
    tree_ = nullptr;
}

// A reload runs while the application holds nodes of the tree: a channel
// that is still listed keeps its node and values, one that went answers
// "no object" instead of being read after it was freed.
TEST_F(TreeFromPlatform, HeldChannelSurvivesReloadsAndAnswersNoObjectOnceGone) {
    sdk_node_handle nvr = nullptr, front = nullptr, back = nullptr;
    ASSERT_EQ(sdk_tree_find_by_sn(tree_, "SN0002", &nvr), SDK_OK);
    ASSERT_EQ(sdk_node_get_child_at(nvr, 1, &front), SDK_OK);
    ASSERT_EQ(sdk_node_get_child_at(nvr, 2, &back), SDK_OK);
    ASSERT_NE(front, nullptr);
    char* before = nullptr;
    ASSERT_EQ(sdk_node_get_name(front, &before), SDK_OK);

    // The same lists again: the same nodes, the same values, the same texts.
    ASSERT_EQ(sdk_server_get_group_list(server_), SDK_OK);
    sdk_node_handle again = nullptr;
    ASSERT_EQ(sdk_node_get_child_at(nvr, 1, &again), SDK_OK);
    EXPECT_EQ(again, front);
    char* text = nullptr;
    ASSERT_EQ(sdk_node_get_name(front, &text), SDK_OK);
    EXPECT_EQ(str(text), "Front");
    EXPECT_EQ(text, before);
    _NODE_CHANNEL_INFO* channel = nullptr;
    ASSERT_EQ(sdk_node_get_channel_info(front, &channel), SDK_OK);
    EXPECT_EQ(qv_test::val(channel->ChannelNo), 1);
    bool online = false;
    ASSERT_EQ(sdk_node_is_online(front, &online), SDK_OK);
    EXPECT_TRUE(online);

    // Channel 2 goes, channel 1 is renamed, channel 3 comes.
    const std::string changed = device_json(1, "SN0001", "2015-08-20T08:00:00", "1:Door") + ", " +
                                device_json(2, "SN0002", "2015-08-20T10:11:00", "1:Entry,3:Side") +
                                ", " +
                                device_json(3, "SN0003", "2015-08-20T07:00:00", "1:Gate,2:Yard");
    ASSERT_EQ(peer_.control("devices [" + changed + "]"), "ok");
    ASSERT_EQ(sdk_server_get_group_list(server_), SDK_OK);
    ASSERT_EQ(sdk_node_get_name(front, &text), SDK_OK);
    EXPECT_EQ(str(text), "Entry");
    int count = -1;
    EXPECT_EQ(sdk_node_get_child_count(back, &count), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_node_get_name(back, &text), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(sdk_node_get_channel_info(back, &channel), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_node_is_online(back, &online), SDK_ERR_NO_OBJECT);
    sdk_node_handle child = nullptr;
    EXPECT_EQ(sdk_node_get_child_at(back, 0, &child), SDK_ERR_NO_OBJECT);
    ASSERT_EQ(sdk_node_get_child_count(nvr, &count), SDK_OK);
    EXPECT_EQ(count, 4);  // the placeholders at 0 and 2, channels 1 and 3
    ASSERT_EQ(sdk_node_get_child_at(nvr, 3, &child), SDK_OK);
    ASSERT_EQ(sdk_node_get_name(child, &text), SDK_OK);
    EXPECT_EQ(str(text), "Side");

    // A device the platform no longer lists goes the same way, with its
    // channels.
    sdk_node_handle gate = nullptr, yard_device = nullptr;
    ASSERT_EQ(sdk_tree_find_by_sn(tree_, "SN0003", &yard_device), SDK_OK);
    ASSERT_EQ(sdk_node_get_child_at(yard_device, 1, &gate), SDK_OK);
    const std::string fewer = device_json(1, "SN0001", "2015-08-20T08:00:00", "1:Door") + ", " +
                              device_json(2, "SN0002", "2015-08-20T10:11:00", "1:Entry,3:Side");
    ASSERT_EQ(peer_.control("devices [" + fewer + "]"), "ok");
    ASSERT_EQ(sdk_server_get_group_list(server_), SDK_OK);
    EXPECT_EQ(sdk_node_get_sn(yard_device, &text), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_node_get_name(gate, &text), SDK_ERR_NO_OBJECT);
    ASSERT_EQ(sdk_node_get_name(front, &text), SDK_OK);
    EXPECT_EQ(str(text), "Entry");
}

}  // namespace
