// An alarm payload written to the application's notification socket, as the
// platform's local bridge sends it, ends as the alert on the window and the
// mark on the tab bar; minimising the window clears the mark.

#include <gtest/gtest.h>

#include <QLocalSocket>

#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/notify/QVPushHandler.h"
#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using qv::test::k_wait_ms;
using qv::test::sdk_double;
using qv::test::TreeNode;

// The application launched in its window, signed in on its login screen to
// an account that holds SN1: the tab bar the login pushes is on top, its
// device tab selected.
class NotificationSocket : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
        app_ = std::make_unique<qv::test::AppSession>();
        app_->launch();
        app_->delegate().receiveRemoteNotificationsFrom(notes_);
        ASSERT_TRUE(notes_.listen(home() + "/notify.sock"));
        tabs_ = app_->signInOnLoginScreen();
        ASSERT_NE(tabs_, nullptr);
        ASSERT_EQ(tabs_->count(), 2);
        app_->delegate().followWindow(app_->window());
    }
    void TearDown() override {
        if (plat::Dialog* alert = QVPushHandler::shared().notificationAlertView()) alert->press(0);
        ScreenFixture::TearDown();
        app_.reset();
    }
    // One payload per connection, as the bridge sends it.
    void send(const QByteArray& json) {
        QLocalSocket peer;
        peer.connectToServer(notes_.path());
        ASSERT_TRUE(peer.waitForConnected(k_wait_ms));
        peer.write(json);
        ASSERT_TRUE(peer.waitForBytesWritten(k_wait_ms));
        wait_until([&] { return peer.state() == QLocalSocket::UnconnectedState; });
    }
    bool alertShows(const QString& message) {
        plat::Dialog* alert = QVPushHandler::shared().notificationAlertView();
        return alert != nullptr && alert->isVisible() && text("alert_message") == message;
    }

    std::unique_ptr<qv::test::AppSession> app_;
    plat::TabBarController* tabs_ = nullptr;
    plat::RemoteNotifications notes_;
};

TEST_F(NotificationSocket, AnAlarmPayloadShowsTheAlertAndMarksTheTab) {
    EXPECT_TRUE(tabs_->badge(1).isNull());
    send(R"({"aps":{"alert":{"loc-key":"门口有移动"}},"sn":"SN1","channel":1})");
    ASSERT_TRUE(wait_until([&] { return alertShows("门口有移动"); }));
    EXPECT_EQ(app_->delegate().applicationIconBadgeNumber(), 1);
    EXPECT_FALSE(tabs_->badge(1).isNull());  // the mark on the second item

    // A device of another account: no alert, but the mark stays.
    QVPushHandler::shared().notificationAlertView()->press(0);
    send(R"({"aps":{"alert":{"loc-key":"后院有移动"}},"sn":"NOT-MINE"})");
    EXPECT_TRUE(wait_until([&] { return sdk_double().count("sdk_tree_find_by_sn") == 2; }));
    EXPECT_EQ(QVPushHandler::shared().notificationAlertView(), nullptr);
    EXPECT_FALSE(tabs_->badge(1).isNull());
}

TEST_F(NotificationSocket, MinimisingOrHidingTheWindowIsTheBackground) {
    send(R"({"aps":{"alert":{"loc-key":"门口有移动"}},"sn":"SN1"})");
    ASSERT_TRUE(wait_until([&] { return alertShows("门口有移动"); }));
    ASSERT_FALSE(tabs_->badge(1).isNull());
    int rebases = 0;
    QVAppDelegate::setTrafficHooks({nullptr, [&] { ++rebases; }, nullptr, nullptr});
    app_->window()->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(wait_until([&] { return rebases >= 2; }));  // resign active, then background
    EXPECT_EQ(app_->delegate().applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(tabs_->badge(1).isNull());
    app_->window()->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(wait_until([&] { return rebases >= 4; }));  // foreground, then active
    app_->window()->hide();
    EXPECT_TRUE(wait_until([&] { return rebases >= 6; }));
    QVAppDelegate::setTrafficHooks({});
}

}  // namespace
}  // namespace qv::app
