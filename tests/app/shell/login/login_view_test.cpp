/*
 * Drives QVLoginView through its widgets' object names, with the SDK double holding one device,
 * SN1. signIn() types both fields, sets the remember box, clicks login and waits for the tab bar.
 * back() pops to the root as the settings tab does. The account store's clock moves a minute per
 * login, so the newest-first order of saved accounts is deterministic. The tests cover an empty
 * password, the platform text for answer 14, the progress shade, the three-account history,
 * auto-login, rights of -1 and a reload after sign-in.
 */
#include <gtest/gtest.h>

#include <QListWidget>

#include "app/platform/plist.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/accounts/QVDropDown.h"
#include "app/shell/login/QVLoginView.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/settings/QVSettingController.h"
#include "tests/app/shell/accounts/memory_vault.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;

class LoginViewTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        sdk_double().set_tree(
            qv::test::TreeNode::group(0, "root", {qv::test::TreeNode::device(1, "cam", "SN1")}));
        // No session is left over from an earlier test.
        makeLoginSession().setServer(nullptr);
    }
    QVLoginView* showLogin() {
        auto* view = new QVLoginView;
        // Each login a minute after the one before.
        view->accountStore().setClock([this] {
            // Each stored login gets a time 60 seconds after the previous one, so the order never
            // ties.
            stamp = stamp.addSecs(60);
            return stamp;
        });
        return show(view);
    }
    bool signIn(const QString& name, const QString& pass, bool remember = true) {
        type("login_user", name);
        type("login_password", pass);
        find<QAbstractButton>("checkboxButton")->setChecked(remember);
        if (!click("btnLogin")) return false;
        // False if the click fails or no tab bar is pushed before wait_until gives up.
        return wait_until([&] { return nav()->find<plat::TabBarController>() != nullptr; });
    }
    // Logout as the settings tab does it: back to the login screen.
    void back() {
        nav()->popToRoot(false);
        // Lets the login view handle its return, which ends the session, before the test goes on.
        QCoreApplication::processEvents();
    }
    QStringList listed() const {
        QStringList out;
        // Each entry is a list, and entryName() reads the account name from it.
        for (const QVariant& e : QVLoginView::shared()->dropDown()->tableArray())
            out << QVAccountStore::entryName(e.toList());
        return out;
    }

    test::MemoryVault vault;
    QDateTime stamp{QDate(2026, 4, 1), QTime(8, 0), Qt::UTC};
};

TEST_F(LoginViewTest, AnEmptyPasswordIsRefusedWithoutCallingThePlatform) {
    showLogin();
    type("login_user", "alice");
    type("login_password", "");
    ASSERT_TRUE(click("btnLogin"));
    EXPECT_EQ(text("textLabel"), "用户名或密码错误");
    // The refusal leaves the button enabled for another try.
    EXPECT_TRUE(find<QWidget>("btnLogin")->isEnabled());
    EXPECT_EQ(sdk_double().count("sdk_server_login"), 0);
}

TEST_F(LoginViewTest, FourteenShowsThePlatformText) {
    sdk_double().hooks.sdk_server_login = [](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out,
                                             char* text, int size) {
        *out = reinterpret_cast<sdk_server_handle>(0x14);
        std::strncpy(text, "您的服务将在三天后到期", size - 1);
        return 14;
    };
    showLogin();
    type("login_user", "alice");
    type("login_password", "pw");
    ASSERT_TRUE(click("btnLogin"));
    ASSERT_TRUE(wait_until([&] { return !text("textLabel").isEmpty(); }));
    EXPECT_EQ(text("textLabel"), "您的服务将在三天后到期");
    EXPECT_TRUE(find<QWidget>("btnLogin")->isEnabled());
    // The handle the answer 14 came with is logged out, and no tab bar is pushed.
    EXPECT_EQ(sdk_double().count("sdk_server_logout"), 1);
    EXPECT_EQ(nav()->find<plat::TabBarController>(), nullptr);
}

TEST_F(LoginViewTest, ProgressShowsWhileSigningInThenTheTabBarIsPushed) {
    // The platform is slow to answer the user record: the shade shows the
    // step reached meanwhile.
    std::atomic<bool> release{false};
    sdk_double().hooks.sdk_server_get_user_info = [&](sdk_server_handle, _USER_INFO** out) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        *out = &sdk_double().user_info();
        return SDK_OK;
    };
    showLogin();
    type("login_user", "alice");
    type("login_password", "pw");
    ASSERT_TRUE(click("btnLogin"));
    // The user-info hook blocks, so the shade must stop at the 60% step.
    ASSERT_TRUE(wait_until([&] { return text("loadLabel") == "60%"; }));
    EXPECT_EQ(text("progressLable"), "获取用户信息...");
    // The button stays disabled while the sequence is busy.
    EXPECT_FALSE(find<QWidget>("btnLogin")->isEnabled());
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/login-progress.png");
    release = true;
    ASSERT_TRUE(wait_until([&] { return nav()->find<plat::TabBarController>() != nullptr; }));
    auto* tabs = nav()->find<plat::TabBarController>();
    EXPECT_EQ(nav()->top(), tabs);
    EXPECT_EQ(loginUserName(), "alice");
    EXPECT_EQ(notificationProfile(), (QStringList{"alice", "1", "defaultSound", "1"}));
}

TEST_F(LoginViewTest, FourLoginsKeepThreeAccountsNewestFirst) {
    showLogin();
    for (const char* name : {"u1", "u2", "u3", "u4"}) {
        ASSERT_TRUE(signIn(name, "pw")) << name;
        back();
    }
    // Only three accounts are kept, so u1, the oldest, is dropped.
    EXPECT_EQ(listed(), (QStringList{"u4", "u3", "u2"}));
    const QVariantMap onDisk =
        plat::read_plist(accountPaths().userProfileFilePath).value_or(QVariant()).toMap();
    // QVariantMap sorts its keys, so the file lists u2, u3, u4 whatever the login order was.
    EXPECT_EQ(onDisk.keys(), (QStringList{"u2", "u3", "u4"}));
    // Returning ended each session and released each tree.
    EXPECT_TRUE(sdk_double().wait_for_call("sdk_server_logout", 4, std::chrono::seconds(20)));
    // Four returns ended four sessions, each releasing its tree.
    EXPECT_EQ(sdk_double().count("sdk_tree_release"), 4);

    // The last account fills the fields; its password comes from the vault.
    EXPECT_EQ(text("login_user"), "u4");
    // The password field fills later than the name, so the test waits for it.
    EXPECT_TRUE(wait_until([&] { return text("login_password") == "pw"; }));

    // Picking the third row fills its account; deleting the second row
    // forgets that account.
    ASSERT_TRUE(click("dropButton"));
    auto* list = find<QListWidget>("mtableView");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/accounts.png");
    // Rows count from zero, so deleteUser_1 removes u3, the second row, from the list and from the
    // file.
    ASSERT_TRUE(click("deleteUser_1"));
    EXPECT_EQ(listed(), (QStringList{"u4", "u2"}));
    EXPECT_FALSE(plat::read_plist(accountPaths().userProfileFilePath)
                     .value_or(QVariant())
                     .toMap()
                     .contains("u3"));
}

// With auto-login on and a remembered account, showing the view signs in with no click.
TEST_F(LoginViewTest, AutoLoginFiresOnce) {
    setAutoLogin(true);
    auto* view = new QVLoginView;
    view->accountStore().StoreUserInfo("auto", "pw", true);
    show(view);
    ASSERT_TRUE(wait_until([&] { return nav()->find<plat::TabBarController>() != nullptr; }));
    EXPECT_EQ(sdk_double().count("sdk_server_login"), 1);
    back();
    QCoreApplication::processEvents();
    EXPECT_EQ(nav()->find<plat::TabBarController>(), nullptr);
    // The flag was consumed by the first login, so returning to the login screen does not sign in
    // again.
    EXPECT_FALSE(takeAutoLogin());
    EXPECT_EQ(sdk_double().count("sdk_server_login"), 1);
}

TEST_F(LoginViewTest, WithoutAnyDeviceRightsEveryTabReadsMinusOne) {
    qv::test::TreeNode cam = qv::test::TreeNode::device(1, "cam", "SN1");
    cam.power = -1;  // no rights record
    sdk_double().set_tree(qv::test::TreeNode::group(0, "root", {cam}));
    sdk_double().hooks.sdk_node_get_power_value = [](sdk_node_handle, int64_t* out) {
        *out = -1;
        return SDK_ERR_PARAM;
    };
    showLogin();
    ASSERT_TRUE(signIn("alice", "pw"));
    // The session answers every screen with the login's value.
    EXPECT_EQ(delegate().deviceActor(), -1);
    auto* tabs = nav()->find<plat::TabBarController>();
    // Only the tabs that are QVSettingController are checked.
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* settings = qobject_cast<QVSettingController*>(tabs->screenAt(i)))
            EXPECT_EQ(settings->deviceActor(), -1);
}

TEST_F(LoginViewTest, AReloadAfterSignInTellsTheTreeScreen) {
    showLogin();
    ASSERT_TRUE(signIn("alice", "pw"));
    int told = 0;
    // Connected after sign-in, so only the reload's rebuild is counted.
    QObject::connect(&delegate(), &QVAppDelegate::collectionsRebuilt, [&] { ++told; });
    QVLoginView::shared()->updateGroupOrDeviceData();
    EXPECT_TRUE(wait_until([&] { return told == 1; }));
}

}  // namespace
}  // namespace qv::app
