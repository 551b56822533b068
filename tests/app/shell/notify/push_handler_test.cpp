/*
 * Feeds JSON payloads straight into the shared QVPushHandler. A tab bar with a devices tab is
 * shown, and a session whose server and tree the fixture sets by hand. The checks read the visible
 * alerts, the application badge and the delegate's auto-play request. With the tab bar on top and
 * a known serial, the handler shows one alert. An unknown or non-string serial, or another screen
 * on top, only sets the badge. Being signed out or having a player on top leaves everything
 * unchanged.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/platform/dialogs.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVLifecycle.h"
#include "app/shell/notify/QVPushHandler.h"
#include "app/shell/session/shell_session.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;
using qv::test::TreeNode;

constexpr char k_alarm[] = R"({"aps":{"alert":{"loc-key":"门口有移动"}},"sn":"SN1"})";

QVariantMap json(const char* text) {
    // Text that is not a JSON object gives an empty map.
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

// A signed-in session whose tree holds SN1, with the tab bar shown on top.
class PushHandlerTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
        tabs = new plat::TabBarController;
        tabs->addItem(new plat::Screen, "设备", {}, tab_tag::devices);
        show(tabs);
        session = makeLoginSession();
        // Any non-null handle marks the session as signed in.
        session.setServer(reinterpret_cast<sdk_server_handle>(0x51));
        sdk_tree_handle tree = nullptr;
        sdk_tree_get(nullptr, &tree);
        // The double's tree is adopted into the session, so later serial lookups search it.
        session.setTree(QVTree::adopt(tree));
        setApplicationBadge(0);
    }
    void TearDown() override {
        // Cleared in the reverse order of SetUp, tree before server.
        session.setTree(nullptr);
        session.setServer(nullptr);
        ShellFixture::TearDown();
    }
    QList<plat::Dialog*> alerts() const { return find_all<plat::Dialog>("alert"); }
    // Dismissed dialogs may still exist, so only visible ones count.
    QList<plat::Dialog*> visibleAlerts() const {
        QList<plat::Dialog*> out;
        for (plat::Dialog* d : alerts())
            if (d->isVisible()) out << d;
        return out;
    }

    plat::TabBarController* tabs = nullptr;
    QVLoginSession session;
    QVPushHandler& handler = QVPushHandler::shared();
};

TEST_F(PushHandlerTest, TwoPushesLeaveOneAlertWithTheSecondText) {
    handler.didReceiveRemoteNotification(
        json(R"({"aps":{"alert":{"loc-key":"门口有移动"}},"sn":"SN1","channel":1})"));
    handler.didReceiveRemoteNotification(
        json(R"({"aps":{"alert":{"loc-key":"后院有移动"}},"sn":"SN1","channel":1})"));
    QCoreApplication::processEvents();
    ASSERT_EQ(visibleAlerts().size(), 1);
    ASSERT_NE(handler.notificationAlertView(), nullptr);
    // The second push reuses the one alert and shows its text. Its tag reads 2.
    EXPECT_EQ(handler.notificationAlertView()->tag(), 2);
    EXPECT_EQ(text("alert_title"), "提示");
    EXPECT_EQ(text("alert_message"), "后院有移动");
    EXPECT_EQ(text("alert_button_0"), "取消");
    EXPECT_EQ(text("alert_button_1"), "查看");
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/push.png");
    ASSERT_TRUE(click("alert_button_0"));
    EXPECT_TRUE(wait_until([&] { return visibleAlerts().isEmpty(); }));
    // Cancelling does not ask for auto-play.
    EXPECT_FALSE(delegate().autoPlay());

    // "查看" asks the device list to open the alarm's device.
    handler.didReceiveRemoteNotification(json(R"({"aps":{"alert":{"loc-key":"x"}},"sn":"SN1"})"));
    // The second button requests auto-play of the alarm's serial.
    ASSERT_TRUE(click("alert_button_1"));
    EXPECT_TRUE(delegate().autoPlay());
    EXPECT_EQ(delegate().autoPlayDevice(), "SN1");
}

TEST_F(PushHandlerTest, AnUnknownOrMalformedSerialNumberOnlySetsTheBadge) {
    for (const char* payload : {R"({"aps":{"alert":{"loc-key":"x"}},"sn":"NOPE"})",
                                R"({"aps":{"alert":{"loc-key":"x"}},"sn":42})"}) {
        handler.didReceiveRemoteNotification(json(payload));
        QCoreApplication::processEvents();
        EXPECT_TRUE(visibleAlerts().isEmpty()) << payload;
    }
    EXPECT_EQ(applicationBadge(), 1);
    // The string NOPE is looked up once, while the number 42 is never looked up. Both leave the
    // badge at 1.
    EXPECT_EQ(sdk_double().count("sdk_tree_find_by_sn"), 1);  // a number is never looked up
    // Without "sn" the alert shows; without "loc-key" there is nothing to
    // show.
    handler.didReceiveRemoteNotification(json(R"({"aps":{"alert":{}}})"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleAlerts().isEmpty());
    handler.didReceiveRemoteNotification(json(R"({"aps":{"alert":{"loc-key":"无序列号"}}})"));
    QCoreApplication::processEvents();
    ASSERT_EQ(visibleAlerts().size(), 1);
    EXPECT_EQ(text("alert_message"), "无序列号");
}

TEST_F(PushHandlerTest, AwayFromTheTabBarNoAlert) {
    auto* pushed = new plat::Screen;
    nav()->push(pushed, false);
    handler.didReceiveRemoteNotification(json(k_alarm));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleAlerts().isEmpty());
    // With another screen over the tab bar, only the badge is set.
    EXPECT_EQ(applicationBadge(), 1);

    // Signed out, with the pushed screen on top: nothing but a dismissal.
    setApplicationBadge(0);
    session.setServer(nullptr);
    handler.didReceiveRemoteNotification(json(k_alarm));
    // Signed out, not even the badge changes.
    EXPECT_EQ(applicationBadge(), 0);
    EXPECT_TRUE(visibleAlerts().isEmpty());
}

// Any screen in the live player's role, whatever its class is called.
class PlayerOnTop : public plat::Screen, public QVPlayerScreenRole {};

TEST_F(PushHandlerTest, WhileThePlayerIsOnTopNothingChanges) {
    auto* player = new PlayerOnTop;
    nav()->push(player, false);
    handler.didReceiveRemoteNotification(json(k_alarm));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleAlerts().isEmpty());
    // With a player-role screen on top, neither an alert nor the badge appears.
    EXPECT_EQ(applicationBadge(), 0);
}

}  // namespace
}  // namespace qv::app
