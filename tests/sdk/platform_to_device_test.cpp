// The application's whole road to a camera: sign-in, the tree and the relay
// information from the simulated platform, then a node login through the
// relay the platform names, redirected to the simulated camera.

#include <gtest/gtest.h>

#include <string>

#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "support/sdk_platform.h"

namespace {

using session_test::device_peer;

std::string fixture(uint16_t relay_port) {
    const std::string groups = sdk_test::group_json(5, 0, "Shop", "1");
    // The camera's own address answers nothing; the relay does.
    const std::string devices =
        R"({"ID": 1, "GuId": "guid-1", "SN": "QV0123456789A", "Name": "Door",)"
        R"( "URI": "127.0.0.1:1", "EthernetURI": "", "LastUpdate": "2015-08-20T10:11:00",)"
        R"( "MediaType": 1, "Channel": "1:Door", "LoginKey": "key1", "PowerValue": "255"})";
    std::string f = sdk_test::account_json(groups, devices);
    const std::string services =
        R"("transfer_services": [{"ServiceName": "Local", "RelayServerIP": "127.0.0.1",)"
        R"( "RelayServerPort": )" +
        std::to_string(relay_port) +
        R"(, "TransferServiceID": "S1"}], "transfer_configs": [{"DeviceID": 1,)"
        R"( "DeviceSN": "QV0123456789A", "UseTransferService": 1, "ServiceID": "S1"}])";
    f.replace(f.find(R"("transfer_services": [], "transfer_configs": [])"),
              std::string(R"("transfer_services": [], "transfer_configs": [])").size(), services);
    return f;
}

// Relay settings for a device the tree does not hold yet (no group list
// loaded) are reported as that, not as an unreadable reply.
TEST(PlatformToDevice, RelaySettingsForAnUnknownDeviceSayWhatHappened) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    websvc_test::platform platform;
    ASSERT_TRUE(platform.started()) << platform.error();
    ASSERT_EQ(platform.control("fixture " + fixture(9)), "ok");
    sdk_test::login_param login(platform.port());
    sdk_server_handle server = nullptr;
    ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
    EXPECT_EQ(sdk_server_get_transfer_info(server), SDK_ERR_UNKNOWN_DEVICE);
    EXPECT_EQ(SDK_ERR_UNKNOWN_DEVICE, 0x00800012);
    // Once the tree holds the device the same settings apply.
    ASSERT_EQ(sdk_server_get_group_list(server), SDK_OK);
    EXPECT_EQ(sdk_server_get_transfer_info(server), SDK_OK);
    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
}

TEST(PlatformToDevice, ANodeLoginThroughThePlatformsRelay) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    device_peer camera({"--proto", "2", "--token", "key1"});
    ASSERT_TRUE(camera.started()) << camera.error();
    test_support::peer_process relay(
        test_support::peer_program("relay_peer"),
        {"--mode", "redirect", "--addr", "127.0.0.1", "--rport", std::to_string(camera.port())});
    ASSERT_TRUE(relay.started()) << relay.error();
    websvc_test::platform platform;
    ASSERT_TRUE(platform.started()) << platform.error();
    ASSERT_EQ(platform.control("fixture " + fixture(relay.port())), "ok");

    sdk_test::login_param login(platform.port());
    sdk_server_handle server = nullptr;
    ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
    ASSERT_EQ(sdk_server_get_group_list(server), SDK_OK);
    ASSERT_EQ(sdk_server_get_transfer_info(server), SDK_OK);
    sdk_tree_handle tree = nullptr;
    ASSERT_EQ(sdk_tree_get(server, &tree), SDK_OK);
    sdk_node_handle node = nullptr;
    ASSERT_EQ(sdk_tree_find_by_sn(tree, "QV0123456789A", &node), SDK_OK);
    ASSERT_NE(node, nullptr);

    const _DEVICE_CONNECT_PARAM relay_only{AUTH_TYPE_DEFAULT, 4, 4};
    sdk_device_handle device = nullptr;
    ASSERT_EQ(sdk_device_login_node(node, &relay_only, &device), SDK_OK);
    unsigned type = 0;
    ASSERT_EQ(sdk_device_get_connect_type(device, &type), SDK_OK);
    EXPECT_EQ(type, 3u);
    const auto logins = camera.lines("login ");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(device_peer::field(logins[0], "digest"), "ok");  // the node's login key

    EXPECT_EQ(sdk_device_logout(device), SDK_OK);
    EXPECT_EQ(sdk_tree_release(tree), SDK_OK);
    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
}

}  // namespace
