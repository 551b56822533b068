// An alarm payload written to the application's notification socket, as the
// platform's local bridge sends it, ends as the alert on the window and the
// mark on the tab bar; minimising the window clears the mark.

#include <gtest/gtest.h>

#include <QLocalSocket>

#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/notify/QVPushHandler.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using qv::test::k_wait_ms;
using qv::test::sdk_double;
using qv::test::TreeNode;

// The tab bar the login pushes: the devices first, a second item that
// carries the alarm mark.
const bool tabs_registered = [] {
    register_entry({.kind = EntryKind::Tab,
                    .order = 10,
                    .title = "设备",
                    .object_name = "tab_devices",
                    .tag = tab_tag::devices,
                    .make = [] { return new plat::Screen; }});
    register_entry({.kind = EntryKind::Tab,
                    .order = 20,
                    .title = "设置",
                    .object_name = "tab_settings",
                    .tag = tab_tag::settings,
                    .make = [] { return new plat::Screen; }});
    return true;
}();

class NotificationSocket : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
        delegate_ = std::make_unique<QVAppDelegate>();
        main_.reset(new QWidget);
        plat::NavigationController* nav = delegate_->didFinishLaunching();
        nav->setParent(main_.get());
        main_->resize(480, 800);
        nav->resize(480, 800);
        main_->show();
        ASSERT_TRUE(wait_until([&] { return main_->isVisible(); }));
        delegate_->followWindow(main_.get());
        // Signed in with SN1 in the account, the tab bar on top.
        delegate_->Setmyserverid(reinterpret_cast<sdk_server_handle>(0x51));
        sdk_tree_handle tree = nullptr;
        sdk_tree_get(nullptr, &tree);
        delegate_->SetTreeHandle(tree);
        tabs_ = qobject_cast<plat::TabBarController*>(delegate_->showMainTabBar());
        ASSERT_NE(tabs_, nullptr);
        ASSERT_EQ(tabs_->count(), 2);
        delegate_->receiveRemoteNotificationsFrom(notes_);
        ASSERT_TRUE(notes_.listen(home() + "/notify.sock"));
    }
    void TearDown() override {
        if (plat::Dialog* alert = QVPushHandler::shared().notificationAlertView()) alert->press(0);
        delegate_->SetTreeHandle(nullptr);
        delegate_->Setmyserverid(nullptr);
        main_.reset();
        delegate_.reset();
        ScreenFixture::TearDown();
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

    std::unique_ptr<QVAppDelegate> delegate_;
    std::unique_ptr<QWidget> main_;
    plat::TabBarController* tabs_ = nullptr;
    plat::RemoteNotifications notes_;
};

TEST_F(NotificationSocket, AnAlarmPayloadShowsTheAlertAndMarksTheTab) {
    EXPECT_TRUE(tabs_->badge(1).isNull());
    send(R"({"aps":{"alert":{"loc-key":"门口有移动"}},"sn":"SN1","channel":1})");
    ASSERT_TRUE(wait_until([&] { return alertShows("门口有移动"); }));
    EXPECT_EQ(delegate_->applicationIconBadgeNumber(), 1);
    EXPECT_EQ(tabs_->badge(1), "");  // the mark on the second item

    // A device of another account: no alert, but the mark stays.
    QVPushHandler::shared().notificationAlertView()->press(0);
    send(R"({"aps":{"alert":{"loc-key":"后院有移动"}},"sn":"NOT-MINE"})");
    EXPECT_TRUE(wait_until([&] { return sdk_double().count("sdk_tree_find_by_sn") == 2; }));
    EXPECT_EQ(QVPushHandler::shared().notificationAlertView(), nullptr);
    EXPECT_EQ(tabs_->badge(1), "");
}

TEST_F(NotificationSocket, MinimisingOrHidingTheWindowIsTheBackground) {
    send(R"({"aps":{"alert":{"loc-key":"门口有移动"}},"sn":"SN1"})");
    ASSERT_TRUE(wait_until([&] { return alertShows("门口有移动"); }));
    ASSERT_EQ(tabs_->badge(1), "");
    int rebases = 0;
    QVAppDelegate::setTrafficHooks({nullptr, [&] { ++rebases; }, nullptr, nullptr});
    main_->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(wait_until([&] { return rebases >= 2; }));  // resign active, then background
    EXPECT_EQ(delegate_->applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(tabs_->badge(1).isNull());
    main_->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(wait_until([&] { return rebases >= 4; }));  // foreground, then active
    main_->hide();
    EXPECT_TRUE(wait_until([&] { return rebases >= 6; }));
    QVAppDelegate::setTrafficHooks({});
}

}  // namespace
}  // namespace qv::app
