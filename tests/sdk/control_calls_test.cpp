// Device control through the interface against the simulated camera:
// pan-tilt-zoom without waiting, the armed state of the alarm areas, arming
// and disarming, and the handle checks.

#include <gtest/gtest.h>

#include <string>

#include "support/device_streams.h"

namespace {

using namespace sdk_test;

// Uses the setup that StreamCallsBase provides; the tests add nothing to it.
class ControlCalls : public StreamCallsBase {};

TEST_F(ControlCalls, PtzIsSentWithoutWaiting) {
    device_peer peer(camera_args({"--drop", "0x0401"}));  // never answered
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    // The camera never answers 0x0401, yet the call returns SDK_OK, so it does not wait for a
    // reply.
    EXPECT_EQ(sdk_device_ptz_control(device.handle, 1, 3, 5), SDK_OK);
    // Waits for the request that the call sent in the background before its body is read.
    ASSERT_TRUE(peer.wait_received(0x0401, 1));
    const std::string body = body_text(peer.received(0x0401)[0]);
    // The exact body layout: channel, direction and speed from the call's arguments, and an empty
    // Name element.
    EXPECT_NE(body.find("<Channel>1</Channel>\n    <Dir>3</Dir>\n    <Speed>5</Speed>\n    "
                        "<Name></Name>"),
              std::string::npos)
        << body;
    EXPECT_EQ(sdk_device_ptz_control(nullptr, 1, 3, 5), SDK_ERR_PARAM);

    ASSERT_EQ(sdk_device_logout(device.handle), SDK_OK);
    // After logout the call is refused, and the camera's count of 0x0401 requests stays at the
    // single one sent before.
    EXPECT_EQ(sdk_device_ptz_control(device.handle, 1, 3, 5), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(peer.received(0x0401).size(), 1u);
    device.handle = nullptr;
}

TEST_F(ControlCalls, AreaStateFromTheReply) {
    struct row {
        const char* what;
        std::vector<std::string> args;
        bool armed;
    };
    for (const row& r : {row{"areas started", {}, true},
                         row{"no AreaStarted in the reply", {"--empty-reply", "0x1203"}, false}}) {
        SCOPED_TRACE(r.what);
        device_peer peer(camera_args(r.args));
        ASSERT_TRUE(peer.started()) << peer.error();
        lan_device device(peer);
        // A null out pointer is refused before any 0x1203 request is sent.
        EXPECT_EQ(sdk_device_get_area_info(device.handle, nullptr), SDK_ERR_PARAM);
        EXPECT_TRUE(peer.received(0x1203).empty());
        // Preset to the opposite of the expected state, so a call that never writes armed fails.
        bool armed = !r.armed;
        ASSERT_EQ(sdk_device_get_area_info(device.handle, &armed), SDK_OK);
        EXPECT_EQ(armed, r.armed);
    }
}

TEST_F(ControlCalls, ArmAndDisarm) {
    // The camera answers each disarm (0x1202) with status 0x40900107.
    device_peer peer(camera_args({"--status", "0x1202=0x40900107"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    EXPECT_EQ(sdk_device_arm(device.handle, 0, nullptr), SDK_OK);
    // A null expand string arrives as an empty Expand element.
    EXPECT_EQ(body_text(peer.received(0x1201).at(0)),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <AreaID>0</AreaID>\n    "
              "<Expand></Expand>\n</Message>\n");
    // The device's refusal comes back masked.
    EXPECT_EQ(sdk_device_disarm(device.handle, 2, "x"), 0x00900107);
    EXPECT_NE(body_text(peer.received(0x1202).at(0)).find("<Expand>x</Expand>"), std::string::npos);
    EXPECT_EQ(sdk_device_arm(nullptr, 0, nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_device_disarm(nullptr, 0, nullptr), SDK_ERR_PARAM);

    // Once logged out, arm, disarm and the area query all return SDK_ERR_NO_OBJECT.
    ASSERT_EQ(sdk_device_logout(device.handle), SDK_OK);
    bool armed = false;
    EXPECT_EQ(sdk_device_arm(device.handle, 0, nullptr), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_device_disarm(device.handle, 0, nullptr), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_device_get_area_info(device.handle, &armed), SDK_ERR_NO_OBJECT);
    device.handle = nullptr;
}

}  // namespace
