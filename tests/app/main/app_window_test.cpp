// The whole application in its window against the simulated peers of
// scripts/run, driven as a user drives it: alarm alerts arrive through the
// notification socket and show where the user is, the login screen leads to
// the cameras of the local network, and the arrow keys switch the live
// view's camera. Nothing the application sets itself is set here.

#include "tests/app/support/app_window.h"

#include <gtest/gtest.h>

#include <QWindow>

#include "app/platform/dialogs.h"
#include "app/platform/registry.h"

namespace qv::app {
namespace {

constexpr char k_alarm[] =
    R"({"aps":{"alert":{"loc-key":"移动侦测报警 Front door"}},"channel":0,"sn":"QVDEMO0000001"})";
constexpr char k_alarm_text[] = "移动侦测报警 Front door";
// The index of the tab that carries the unread mark.
constexpr int k_settings_tab = 1;

class AppWindowTest : public qv::test::AppWindow {
protected:
    // The alarm alert on the window, or null.
    plat::Dialog* alert() const {
        plat::Dialog* d = shown<plat::Dialog>("alert");
        return d != nullptr && text("alert_title") == "提示" ? d : nullptr;
    }
    bool alertShows(const QString& message) const {
        return alert() != nullptr && text("alert_message") == message;
    }
    // What the second tab shows: null without the mark, "" with it.
    QString settingsMark() const { return tabs()->badge(k_settings_tab); }

    // Minimising and restoring the window is the background and back, which
    // clears the badge.
    void backgroundAndBack() {
        mainWindow()->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(wait_until([&] { return delegate().applicationIconBadgeNumber() == 0; }));
        mainWindow()->setWindowState(Qt::WindowNoState);
        mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    }

    // The live player on top showing that camera's picture.
    bool playing(const QString& camera) {
        return wait_until(
            [&] {
                plat::Screen* top = rootNav()->top();
                return top != nullptr && top->objectName() == "player_screen" && top->isVisible() &&
                       top->title().startsWith(camera);
            },
            60000);
    }

    // An arrow key pressed in the window, as the window system delivers it
    // to the window with the keyboard focus. The picture's drawing view
    // makes the window anew for drawing with OpenGL; without a window
    // manager nothing gives the new one the focus, as a click would.
    void press(Qt::Key key) {
        mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
        QTest::keyClick(mainWindow()->windowHandle(), key);
    }
};

TEST_F(AppWindowTest, AlarmAlertsShowOnTheDeviceTabAndNowhereElse) {
    // At the login screen before a sign-in: nothing at all.
    notify(k_alarm);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate().applicationIconBadgeNumber(), 0);
    // Signed out, a form presented over the login screen (the registration)
    // is closed instead: its alarm can only be shown after a sign-in.
    ASSERT_TRUE(click("btnRegister"));
    ASSERT_TRUE(wait_until([&] { return shown<QWidget>("QVRegisterView") != nullptr; }));
    notify(k_alarm);
    EXPECT_TRUE(wait_until([&] { return shown<QWidget>("QVRegisterView") == nullptr; }));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate().applicationIconBadgeNumber(), 0);

    ASSERT_TRUE(sign_in());
    ASSERT_EQ(tabs()->selectedIndex(), 0);  // the device tree, as the sign-in left it
    notify(k_alarm);
    ASSERT_TRUE(wait_until([&] { return alertShows(k_alarm_text); }));
    EXPECT_EQ(settingsMark(), "");
    ASSERT_TRUE(click("alert_button_0"));  // 取消
    ASSERT_TRUE(wait_until([&] { return alert() == nullptr; }));

    // A device list pushed over the tab bar: the badge, no alert.
    backgroundAndBack();
    ASSERT_TRUE(click_row("商店"));  // unfolds the group
    ASSERT_TRUE(wait_until([&] { return row_named("后院") != nullptr; }));
    ASSERT_TRUE(click_row("后院"));  // a nested group opens its own list
    ASSERT_TRUE(wait_until([&] {
        return rootNav()->top() != nullptr &&
               rootNav()->top()->objectName() == "QVDevListController" &&
               rootNav()->top()->isVisible();
    }));
    notify(k_alarm);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate().applicationIconBadgeNumber(), 1);

    // Back on the tab bar the next alarm shows again.
    ASSERT_TRUE(click("nav_back"));
    ASSERT_TRUE(wait_until([&] { return rootNav()->top() == tabs(); }));
    notify(k_alarm);
    ASSERT_TRUE(wait_until([&] { return alertShows(k_alarm_text); }));

    // 查看 opens the alarm's camera; over the live player alarms change
    // nothing, not even the badge.
    backgroundAndBack();
    ASSERT_TRUE(click("alert_button_1"));  // 查看
    ASSERT_TRUE(playing("Door"));
    notify(k_alarm);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate().applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(settingsMark().isNull());
}

TEST_F(AppWindowTest, ArrowKeysInTheWindowSwitchTheLiveViewsCamera) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(click_row("商店"));
    ASSERT_TRUE(wait_until([&] { return row_named("Door") != nullptr; }));
    ASSERT_TRUE(click_row("Door"));
    ASSERT_TRUE(playing("Door"));
    // The focus is wherever the last click left it.
    ASSERT_TRUE(click("btnListen"));

    // Right: the next camera of the account, the recorder, at its first
    // channel in the tree's order (its title is the channel's name, Back
    // before Front); left: back to the door.
    press(Qt::Key_Right);
    ASSERT_TRUE(playing("Back"));
    press(Qt::Key_Left);
    ASSERT_TRUE(playing("Door"));
}

TEST_F(AppWindowTest, TheLoginScreensLanButtonOpensTheLocalNetworkList) {
    auto* lan = shown<QAbstractButton>("btnLAN");
    ASSERT_NE(lan, nullptr);
    EXPECT_EQ(lan->text(), "局域网设备");
    ASSERT_TRUE(click("btnLAN"));
    EXPECT_TRUE(wait_until([&] {
        return rootNav()->top() != nullptr &&
               rootNav()->top()->objectName() == "QVLANDeviceController" &&
               rootNav()->top()->isVisible();
    }));
}

// Every entry one screen opens from another area's registration is there in
// the application, and makes its screen.
TEST(AppEntries, EveryEntryTheScreensLookUpResolves) {
    for (const char* name : k_looked_up_entries) {
        const auto entry = find_action(name);
        ASSERT_TRUE(entry.has_value()) << name;
        std::unique_ptr<plat::Screen> screen(entry->make());
        EXPECT_NE(screen, nullptr) << name;
    }
}

}  // namespace
}  // namespace qv::app
