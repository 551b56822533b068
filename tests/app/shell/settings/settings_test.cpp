/*
 * Tests the settings screens of a signed-in session: the logout sheet and what it writes, the rows
 * that open About and password change, the speed stored under kPTZSpeedKey, and the receive
 * switch. SetUp writes one notification profile both to the account file and to the session, and
 * each test checks the outcome by reading the file back through fileProfile.
 */
#include <gtest/gtest.h>

#include "app/platform/plist.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/user_defaults.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/settings/QVAboutView.h"
#include "app/shell/settings/QVSettingController.h"
#include "app/shell/settings/QVSettingViewController.h"
#include "app/shell/settings/settings_rules.h"
#include "tests/app/shell/accounts/memory_vault.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

// Signed in as alice with receiving off and a sound of her own chosen.
class SettingsTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        QVAccountStore store(accountPaths(), vault);
        store.GetLocalUserListInfo();
        store.storeNotificationInfo("alice");
        // Field 1 is the receive flag ("0", so the switch starts off), field 2 the sound; the
        // logout test expects field 3 to drop from "1" to "0".
        const QStringList profile{"alice", "0", "bell", "1"};
        store.writeNotificationProfile(profile);
        setNotificationProfile(profile);
    }
    QStringList fileProfile() {
        // A missing or unreadable file, or no "alice" entry, yields an empty list, so a failed
        // write shows up as a mismatch rather than a crash.
        return plat::read_plist(accountPaths().notificationFilePath)
            .value_or(QVariant())
            .toMap()
            .value("alice")
            .toStringList();
    }
    test::MemoryVault vault;
};

TEST_F(SettingsTest, LogoutWritesTheFlagAndPopsTheTabBar) {
    show(new plat::Screen);
    auto* tabs = new plat::TabBarController;
    auto* settings = new QVSettingController;
    tabs->addItem(settings, "设置", {}, tab_tag::settings);
    nav()->push(tabs, false);
    // Set before the logout so that the false from takeAutoLogin proves the logout cleared it.
    setAutoLogin(true);
    ASSERT_TRUE(click("btnLogout"));
    ASSERT_NE(find<QWidget>("action_sheet"), nullptr);
    EXPECT_EQ(text("sheet_title"), "确认注销?");
    EXPECT_EQ(text("sheet_button_0"), "确定");
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/logout-sheet.png");
    ASSERT_TRUE(click("sheet_button_0"));
    // The stack shrinks to one only once the tab bar is popped, so this waits out the logout
    // before the file is read.
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    EXPECT_EQ(fileProfile(), (QStringList{"alice", "0", "bell", "0"}));
    EXPECT_EQ(notificationProfile().value(3), "0");
    EXPECT_FALSE(takeAutoLogin());
}

TEST_F(SettingsTest, RowsOpenPasswordChangeAndAbout) {
    show(new plat::Screen);
    auto* settings = new QVSettingController;
    nav()->push(settings, false);
    settings->selectRow(1);
    ASSERT_NE(qobject_cast<QVAboutView*>(nav()->top()), nullptr);
    EXPECT_FALSE(text("labappname").isEmpty());
    const QString phone = appInfo("OEMPhone");
    // The About view's call action is checked only when the app info has a phone number.
    if (!phone.isEmpty()) {
        EXPECT_EQ(qobject_cast<QVAboutView*>(nav()->top())->CustomerCallAction(), "tel:" + phone);
    }
    ASSERT_TRUE(click("btnBack"));
    settings->selectRow(0);
    EXPECT_EQ(nav()->top()->objectName(), "QVPasswordModidyController");
}

TEST_F(SettingsTest, SpeedStartsAtFiveAndStopsAtTheEnds) {
    plat::UserDefaults::standard().remove(kPTZSpeedKey);
    auto* detail = show(new QVSettingViewController);
    // With the key removed, showing the detail screen stores the default 5.
    EXPECT_EQ(plat::UserDefaults::standard().value(kPTZSpeedKey).toInt(), 5);
    plat::UserDefaults::standard().set(kPTZSpeedKey, 3);
    QStringList sliders;
    // From 3, five down swipes go 2, 1, 0, 0, 0: the speed stops at 0 rather than going negative.
    for (int i = 0; i < 5; ++i) {
        detail->swipeHandle(false);
        sliders << find<QWidget>("sliderView")->property("image").toString();
    }
    EXPECT_EQ(detail->speed(), 0);
    EXPECT_EQ(sliders.mid(0, 3), (QStringList{"slider_01.png", "slider_02.png", "slider_01.png"}));
    // Twelve up swipes from 0 would pass 10, so the speed holds at the top end.
    for (int i = 0; i < 12; ++i) detail->swipeHandle(true);
    EXPECT_EQ(detail->speed(), 10);
    EXPECT_EQ(swipedSpeed(10, true), 10);
    EXPECT_EQ(swipedSpeed(0, false), 0);
}

TEST_F(SettingsTest, ReceiveSwitchWritesTheFlagAndGuardsTheSoundRow) {
    auto* detail = show(new QVSettingViewController);
    auto* toggle = find<QAbstractButton>("notifySwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    // Row 2 is the sound row; with receiving off it shows a toast and pushes nothing, leaving the
    // stack at one.
    detail->selectRow(2);
    ASSERT_TRUE(wait_for_toast("请先打开推送"));
    EXPECT_EQ(nav()->stack().size(), 1);
    toggle->setChecked(true);
    // Checking the switch rewrites only the flag; the sound and field 3 stay as SetUp left them.
    EXPECT_EQ(fileProfile(), (QStringList{"alice", "1", "bell", "1"}));
    toggle->setChecked(false);
    EXPECT_EQ(fileProfile().value(1), "0");
}

}  // namespace
}  // namespace qv::app
