// Reloads of the tree while other threads walk it through nodes they took
// before: run under AddressSanitizer and ThreadSanitizer, a read of a freed
// node or an unlocked write fails the test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sdk/sdk.h"
#include "support/sdk_platform.h"

namespace {

using sdk_test::device_json;

// How long the readers and the reloads run against each other: long enough
// for many reloads to overlap many reads, short for the suite.
constexpr auto k_race_length = std::chrono::seconds(3);

const std::string k_groups = sdk_test::group_json(5, 0, "Shop", "1, 2");
// Two device lists the reloads alternate between: the recorder's second
// and third channels and the single camera come and go, its first channel
// stays.
const std::string k_full = device_json(1, "SN0001", "2015-08-20T08:00:00", "1:Door") + ", " +
                           device_json(2, "SN0002", "2015-08-20T10:11:00", "1:Front,2:Back");
const std::string k_thin = device_json(2, "SN0002", "2015-08-20T10:11:00", "1:Front,3:Side");

// Every value reader on one node; the answers only have to be one of the
// allowed ones, never a crash or a race.
void read_node(sdk_node_handle node) {
    int n = 0;
    char* text = nullptr;
    int64_t power = 0;
    bool online = false;
    _NODE_CHANNEL_INFO* channel = nullptr;
    unsigned id = 0;
    sdk_node_get_child_count(node, &n);
    sdk_node_get_type(node, &n);
    sdk_node_get_id(node, &id);
    sdk_node_get_name(node, &text);
    sdk_node_get_guid(node, &text);
    sdk_node_get_sn(node, &text);
    sdk_node_get_power_value(node, &power);
    sdk_node_is_online(node, &online);
    sdk_node_get_channel_info(node, &channel);
    int on = 0, all = 0;
    sdk_node_get_online_stats(node, &on, &all);
}

TEST(TreeReloadRace, ReadersHoldingNodesRaceReloads) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    websvc_test::platform peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    ASSERT_EQ(peer.control("fixture " + sdk_test::account_json(k_groups, k_full)), "ok");
    sdk_test::login_param login(peer.port());
    sdk_server_handle server = nullptr;
    ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
    ASSERT_EQ(sdk_server_get_group_list(server), SDK_OK);
    sdk_tree_handle tree = nullptr;
    ASSERT_EQ(sdk_tree_get(server, &tree), SDK_OK);

    sdk_node_handle nvr = nullptr, front = nullptr, back = nullptr, camera = nullptr;
    ASSERT_EQ(sdk_tree_find_by_sn(tree, "SN0002", &nvr), SDK_OK);
    ASSERT_EQ(sdk_tree_find_by_sn(tree, "SN0001", &camera), SDK_OK);
    ASSERT_EQ(sdk_node_get_child_at(nvr, 1, &front), SDK_OK);
    ASSERT_EQ(sdk_node_get_child_at(nvr, 2, &back), SDK_OK);
    ASSERT_NE(back, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            // Nodes taken before the reloads...
            for (sdk_node_handle held : {nvr, front, back, camera}) read_node(held);
            // ...and nodes taken fresh, read while the next reload runs.
            sdk_node_handle root = nullptr;
            sdk_tree_get_root(tree, &root);
            int groups = 0;
            sdk_node_get_child_count(root, &groups);
            for (int g = 0; g < groups; ++g) {
                sdk_node_handle group = nullptr;
                sdk_node_get_child_at(root, g, &group);
                int n = 0;
                sdk_node_get_child_count(group, &n);
                for (int i = 0; i < n; ++i) {
                    sdk_node_handle device = nullptr;
                    sdk_node_get_child_at(group, i, &device);
                    if (!device) continue;
                    read_node(device);
                    int channels = 0;
                    sdk_node_get_child_count(device, &channels);
                    for (int c = 0; c < channels; ++c) {
                        sdk_node_handle ch = nullptr;
                        sdk_node_get_child_at(device, c, &ch);
                        if (ch) read_node(ch);
                    }
                }
            }
            int count = 0;
            sdk_tree_get_device_count(tree, &count);
            for (int i = 0; i < count; ++i) {
                sdk_node_handle d = nullptr;
                sdk_tree_get_device_at(tree, i, &d);
                if (d) read_node(d);
            }
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    readers.emplace_back(reader);
    readers.emplace_back(reader);

    const auto end = std::chrono::steady_clock::now() + k_race_length;
    int reloads = 0;
    while (std::chrono::steady_clock::now() < end) {
        const std::string& list = reloads % 2 ? k_full : k_thin;
        ASSERT_EQ(peer.control("devices [" + list + "]"), "ok");
        EXPECT_EQ(sdk_server_get_group_list(server), SDK_OK);
        ++reloads;
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_GT(reloads, 2);
    EXPECT_GT(reads.load(), 0);

    // The channel that stayed throughout is still the node taken first.
    sdk_node_handle now = nullptr;
    ASSERT_EQ(sdk_node_get_child_at(nvr, 1, &now), SDK_OK);
    EXPECT_EQ(now, front);
    EXPECT_EQ(sdk_tree_release(tree), SDK_OK);
    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
}

}  // namespace
