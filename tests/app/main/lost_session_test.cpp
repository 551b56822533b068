// The signed-in session against the simulated platform through the real
// SDK, from the window's menu and the alarm and message screens: the platform
// stops (and comes back without the sessions it had), the screens re-sign in
// once between them and show their lists again; while it is down they keep
// their rows and say so, and the menu keeps the session's entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <future>
#include <memory>

#include "app/main/main_window.h"
#include "app/platform/navigation_controller.h"
#include "app/records/alarms/alarms_entry.h"
#include "app/shell/core/QVAppDelegate.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"
#include "tests/app/support/toast_log.h"
#include "tests/app/support/ui_wait.h"

namespace qv::app {
namespace {

// 25 alarms (20 to a page) and 15 system messages (10 to a page).
std::string fixture() {
    std::string a, m;
    for (int i = 1; i <= 25; ++i)
        a += std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
             R"(", "Content": "移动侦测", "SN": "SN0001", "DeviceName": "门口", "State": 0,)"
             R"( "Dtime": "2015-08-20T10:00:00"})";
    for (int i = 1; i <= 15; ++i)
        m += std::string(i > 1 ? ", " : "") + R"({"MsgID": "m)" + std::to_string(i) +
             R"(", "MsgContent": "系统维护", "Dtime": "2015-08-19T08:00:00.000"})";
    // Bit 22 of the device's rights allows the alarm history.
    std::string json = sdk_test::account_json(
        "", sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door"));
    json.pop_back();
    return json + R"(, "alarm_page_size": 20, "alarm_first_page": 1, "alarms": [)" + a +
           R"(], "system_messages": [)" + m + "]}";
}

constexpr int64_t k_all_rights = int64_t{1} << 22 | 0xFF;

class LostSessionTest : public ::testing::Test {
protected:
    bool wait_until(const std::function<bool()>& pred, int timeout_ms = 60000) {
        return qv::test::ui_wait_until(pred, timeout_ms);
    }
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        startPlatform();
        delegate_ = std::make_unique<QVAppDelegate>();
        delegate_->setServerStr("127.0.0.1");
        const uint16_t port = port_;
        session().setLoginTarget([port] { return QVSession::LoginTarget{port, "1.0"}; });
        nav_ = new qv::plat::NavigationController(new qv::plat::Screen);
        window_ = std::make_unique<MainWindow>(nav_);
        window_->show();
    }
    void TearDown() override {
        for (auto& s : screens_) wait_until([&s] { return !s || s->busy() == 0; });
        window_.reset();
        const QVSession::Handover was = session().end();
        if (was.server) sdk_server_logout(was.server);
        delegate_.reset();
    }
    QVSession& session() { return delegate_->session(); }

    // On the port the first one took, so the client finds it again.
    void startPlatform() {
        std::vector<std::string> args;
        if (port_ != 0) args = {"--port", std::to_string(port_)};
        peer_ = std::make_unique<websvc_test::platform>("platform_peer", args);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        port_ = peer_->port();
        ASSERT_EQ(peer_->control("fixture " + fixture()), "ok");
    }
    void stopPlatform() { peer_.reset(); }
    int logins() const {
        int n = 0;
        for (const auto& r : peer_->requests()) n += r.op == "AuthenticateV2";
        return n;
    }

    // Signs in as the login sequence does and hands the result over.
    void signIn() {
        sdk_test::login_param login(port_);
        sdk_server_handle server = nullptr;
        ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
        ASSERT_EQ(sdk_server_get_group_list(server), SDK_OK);
        sdk_tree_handle tree = nullptr;
        ASSERT_EQ(sdk_tree_get(server, &tree), SDK_OK);
        _USER_INFO* user = nullptr;
        sdk_server_get_user_info(server, &user);
        session().adopt({server, QVTree::adopt(tree), user, k_all_rights, "demo", "secret"});
    }

    QAction* menuAction(const char* name) {
        return window_->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    }
    // What the user finds on opening the menu.
    bool enabledInMenu(QAction* a) {
        for (QMenu* m : window_->menuBar()->findChildren<QMenu*>()) emit m->aboutToShow();
        return a->isEnabled();
    }

    QVNotificationViewController* openAlarms() {
        auto* screen = make_notification_screen();
        nav_->push(screen, false);
        screens_.push_back(screen);
        return screen;
    }

    std::unique_ptr<websvc_test::platform> peer_;
    uint16_t port_ = 0;
    std::unique_ptr<QVAppDelegate> delegate_;
    qv::plat::NavigationController* nav_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    std::vector<QPointer<QVNotificationViewController>> screens_;
    qv::test::ToastLog toasts_;
};

TEST_F(LostSessionTest, TheMenuFollowsTheSessionAndAFailedRefreshKeepsIt) {
    QAction* alarms = menuAction("action_alarms");
    ASSERT_NE(alarms, nullptr);
    // Before a sign-in, even without opening the menu (a shortcut).
    EXPECT_FALSE(alarms->isEnabled());
    signIn();
    EXPECT_TRUE(wait_until([&] { return alarms->isEnabled(); }));

    // The tree's refresh with the platform stopped: the re-sign-in fails
    // and the session, with the menu, stays as it was.
    stopPlatform();
    auto refresh =
        std::async(std::launch::async, [this] { return delegate_->reconnectToServer(); });
    ASSERT_TRUE(wait_until(
        [&] { return refresh.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(refresh.get());
    EXPECT_TRUE(delegate_->hasSession());
    EXPECT_TRUE(enabledInMenu(alarms));

    // Back at the login screen the session is gone, and so are its entries.
    const QVSession::Handover was = session().end();
    EXPECT_TRUE(wait_until([&] { return !alarms->isEnabled(); }));
    EXPECT_FALSE(enabledInMenu(alarms));
    sdk_server_logout(was.server);
}

TEST_F(LostSessionTest, TwoScreensAfterTheSessionWasLostSignInOnceAndShowTheirLists) {
    signIn();
    QVNotificationViewController* alarmScreen = openAlarms();
    QVNotificationViewController* messageScreen = openAlarms();
    messageScreen->btnSystemInfoSelected();
    ASSERT_TRUE(wait_until([&] {
        return alarmScreen->busy() == 0 && messageScreen->busy() == 0 &&
               alarmScreen->allAlarmInfoList().size() == 20 &&
               messageScreen->allSystemInfoList().size() == 10;
    }));
    toasts_.clear();

    // The platform restarts: the session it knew is gone.
    stopPlatform();
    startPlatform();
    const int loginsBefore = logins();
    alarmScreen->alarmPullDown();
    messageScreen->systemPullDown();
    ASSERT_TRUE(wait_until([&] { return alarmScreen->busy() == 0 && messageScreen->busy() == 0; }));
    EXPECT_EQ(alarmScreen->allAlarmInfoList().size(), 20u);
    EXPECT_EQ(messageScreen->allSystemInfoList().size(), 10u);
    EXPECT_EQ(alarmScreen->alarmPageNumber(), 2);
    EXPECT_EQ(logins() - loginsBefore, 1);
    EXPECT_FALSE(toasts_.texts().contains(QStringLiteral("获取报警信息失败")));
    EXPECT_FALSE(toasts_.texts().contains(QStringLiteral("获取系统消息失败")));
    // The next page comes from the new session as well, without a login.
    alarmScreen->alarmPullUp();
    ASSERT_TRUE(wait_until([&] { return alarmScreen->busy() == 0; }));
    EXPECT_EQ(alarmScreen->allAlarmInfoList().size(), 25u);
    EXPECT_EQ(logins() - loginsBefore, 1);
}

TEST_F(LostSessionTest, WithThePlatformDownTheListKeepsItsRowsAndSaysSoUntilItIsBack) {
    signIn();
    auto* screen = openAlarms();
    ASSERT_TRUE(
        wait_until([&] { return screen->busy() == 0 && screen->allAlarmInfoList().size() == 20; }));
    toasts_.clear();

    stopPlatform();
    const uint64_t attemptsBefore = session().reloginAttempts();
    screen->alarmPullDown();
    ASSERT_TRUE(wait_until([&] { return screen->busy() == 0; }));
    EXPECT_EQ(screen->allAlarmInfoList().size(), 20u);
    // The toast is shown once the UI thread gets to it.
    EXPECT_TRUE(
        wait_until([&] { return toasts_.texts().contains(QStringLiteral("获取报警信息失败")); }));
    // One re-sign-in for the one failed refresh, not one per call.
    EXPECT_EQ(session().reloginAttempts() - attemptsBefore, 1u);
    EXPECT_TRUE(delegate_->hasSession());

    startPlatform();
    toasts_.clear();
    screen->alarmPullDown();
    ASSERT_TRUE(wait_until([&] { return screen->busy() == 0; }));
    EXPECT_EQ(screen->allAlarmInfoList().size(), 20u);
    EXPECT_EQ(logins(), 1);
    EXPECT_TRUE(toasts_.texts().isEmpty()) << toasts_.texts().join(",").toStdString();
}

}  // namespace
}  // namespace qv::app
