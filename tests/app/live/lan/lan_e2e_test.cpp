// The local-network list through the real SDK against the simulated camera,
// inside a network namespace of the test's own (a phone at 192.168.1.23 on
// a veth pair): the search goes out by broadcast and multicast, the camera
// answers both, and the list shows it once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/live/lan/QVLANDeviceController.h"
#include "app/live/lan/lan_search_session.h"
#include "app/platform/navigation_controller.h"
#include "lansearch/support/lan_netns.h"
#include "lansearch/support/responder.h"
#include "sdk/sdk.h"
#include "tests/app/support/screen_fixture_base.h"

namespace {

// The namespace is entered before main, while the process has one thread;
// every thread made later (Qt's, the SDK's) lives in it.
const bool g_entered = [] {
    lan_test::lan_netns_env env;
    env.SetUp();
    return true;
}();

using LanListEndToEnd = qv::test::ScreenFixtureBase;

TEST_F(LanListEndToEnd, FindsTheSimulatedCameraOnce) {
    ASSERT_TRUE(g_entered);
    REQUIRE_LAN_NETNS();
    ASSERT_EQ(sdk_init(), 0);
    lan_test::responder_t camera({"--mcast-if", lan_test::k_phone_ip, "--reply-addr",
                                  lan_test::k_phone_ip, "--bcast-addr", "192.168.1.255"});
    ASSERT_TRUE(camera.started()) << camera.process.error();

    auto* screen = show(new QVLANDeviceController, {400, 600});
    ASSERT_TRUE(wait_until([&] { return !screen->deviceByLAN().empty(); }));
    // Both transports answered; the list holds the camera once.
    ASSERT_TRUE(wait_until([&] { return camera.answers() >= 2; }));
    QTest::qWait(300);
    ASSERT_EQ(screen->deviceByLAN().size(), 1u);
    const auto& e = screen->deviceByLAN()[0];
    EXPECT_EQ(e.sn, "QV0123456789A");
    EXPECT_EQ(e.name, "Front Door");
    EXPECT_EQ(e.ip, lan_test::k_phone_ip);
    EXPECT_EQ(e.channelCount, 4);
    EXPECT_EQ(e.channelNames, "ch1,ch2,ch3,ch4");
    qv::lan::stop_lan_search();
}

}  // namespace
