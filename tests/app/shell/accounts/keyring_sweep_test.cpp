// The login screen with the real keyring (a private session bus and
// keyring): a remembered password outlives its account in the keyring only
// while the account list names the account. When the list is gone (deleted
// by the user, or never written on this machine while an earlier set-up left
// passwords behind), the next start forgets them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <optional>

#include "app/platform/secret_store.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/login/QVLoginView.h"
#include "app/shell/session/shell_session.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/app/support/keyring_lock.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;

class KeyringSweepTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ASSERT_TRUE(plat::SecretStore::available()) << "the wrapper gives the run a keyring";
        sdk_double().set_tree(
            qv::test::TreeNode::group(0, "root", {qv::test::TreeNode::device(1, "cam", "SN1")}));
        makeLoginSession().setServer(nullptr);
    }

    // The application starts: its login screen in a window of its own (the
    // window of an earlier start closed).
    void start() {
        delete window();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        show(new QVLoginView);
    }
    // What the keyring holds for account now. The keyring answers requests
    // in the order given, so the answer comes after everything the
    // application asked before, and after the screen's own answers arrived.
    std::optional<QString> keyring(const QString& account) {
        std::optional<std::optional<QString>> found;
        plat::SecretStore::shared().lookup(account, [&](std::optional<QString> p) { found = p; });
        EXPECT_TRUE(wait_until([&] { return found.has_value(); }, 60000)) << "no answer";
        return found.value_or(std::nullopt);
    }
    bool keep(const QString& account, const QString& password) {
        std::optional<bool> ok;
        plat::SecretStore::shared().store(account, password, [&](bool r) { ok = r; });
        return wait_until([&] { return ok.has_value(); }, 60000) && *ok;
    }
    // Once the keyring has answered everything the application asked so
    // far (a request that never prompts, even on a locked keyring, answered
    // in order behind them).
    bool settled() {
        std::optional<bool> ok;
        plat::SecretStore::shared().remove("no such account", [&](bool r) { ok = r; });
        return wait_until([&] { return ok.has_value(); }, 60000);
    }
    // As the user signs in on the login screen, with 记住密码 as chosen.
    bool signIn(const QString& name, const QString& pass, bool remember) {
        type("login_user", name);
        type("login_password", pass);
        find<QAbstractButton>("checkboxButton")->setChecked(remember);
        if (!click("btnLogin")) return false;
        return wait_until([&] { return nav()->find<plat::TabBarController>() != nullptr; });
    }
    using ShellFixture::signIn;
    // The application as started with XDG_DATA_HOME at folder.
    static void useDataFolder(const QString& folder) { qputenv("XDG_DATA_HOME", folder.toUtf8()); }
};

TEST_F(KeyringSweepTest, APasswordStaysOnlyWhileTheAccountListNamesItsAccount) {
    enum class List { Kept, Deleted };
    struct Case {
        const char* account;
        List list;
    };
    const Case cases[] = {{"alice", List::Kept}, {"bob", List::Deleted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        start();
        ASSERT_TRUE(signIn(c.account, "pw-1"));
        ASSERT_EQ(keyring(c.account), QString("pw-1"));
        if (c.list == List::Deleted) {
            ASSERT_TRUE(QFile::remove(accountPaths().userProfileFilePath));
        }

        start();
        EXPECT_EQ(text("login_user").toStdString(), c.account);
        if (c.list == List::Kept) {
            EXPECT_EQ(keyring(c.account), QString("pw-1"));
            EXPECT_EQ(text("login_password").toStdString(), "pw-1");
        } else {
            EXPECT_FALSE(keyring(c.account).has_value());
            EXPECT_EQ(text("login_password").toStdString(), "");
        }
    }
}

TEST_F(KeyringSweepTest, AFirstStartForgetsPasswordsAnEarlierSetUpLeftBehind) {
    ASSERT_FALSE(QFile::exists(accountPaths().userProfileFilePath));
    ASSERT_TRUE(keep("carol", "left-over"));
    start();
    EXPECT_FALSE(keyring("carol").has_value());
    // The keyring still takes the passwords of this machine's own logins.
    ASSERT_TRUE(signIn("dora", "pw-2"));
    EXPECT_EQ(keyring("dora"), QString("pw-2"));
}

// A trial set-up in a scratch data folder beside the real one, both on the
// user's keyring: what the user does with an account in one leaves the
// other's remembered password of the same account name alone.
TEST_F(KeyringSweepTest, ASetUpLeavesAnotherSetUpsPasswordAlone) {
    const struct {
        const char* what;
        bool remember;
    } cases[] = {{"signed in without remembering", false},
                 {"signed in remembering another password", true}};
    const QString real = qEnvironmentVariable("XDG_DATA_HOME");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString trial = home() + "/trial-" + QString::number(++n);
        useDataFolder(trial);
        start();
        ASSERT_TRUE(signIn("erin", "pw-trial", true));

        useDataFolder(real);
        start();
        ASSERT_TRUE(signIn("erin", "pw-real", c.remember));
        EXPECT_EQ(keyring("erin"), c.remember ? std::optional<QString>("pw-real") : std::nullopt);

        useDataFolder(trial);
        start();
        EXPECT_EQ(keyring("erin"), QString("pw-trial"));
        EXPECT_EQ(text("login_user").toStdString(), "erin");
        EXPECT_EQ(text("login_password").toStdString(), "pw-trial");
    }
    useDataFolder(real);
}

// The start that finds the account list missing cannot forget the passwords
// it does not name while the keyring is locked; a later start does.
TEST_F(KeyringSweepTest, PasswordsALockedKeyringKeptAreForgottenAtTheNextStart) {
    ASSERT_FALSE(QFile::exists(accountPaths().userProfileFilePath));
    ASSERT_TRUE(keep("carol", "left-over"));
    ASSERT_TRUE(test::lock_keyring());
    start();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test::unlock_keyring());
    ASSERT_EQ(keyring("carol"), QString("left-over"));

    start();
    EXPECT_FALSE(keyring("carol").has_value());
}

// A password that must go while the keyring is locked (the user signed in
// without remembering it, or deleted the account) cannot be removed then;
// the next start removes it.
TEST_F(KeyringSweepTest, APasswordALockedKeyringCouldNotForgetIsForgottenAtTheNextStart) {
    start();
    ASSERT_TRUE(signIn("fay", "pw-1", true));
    ASSERT_EQ(keyring("fay"), QString("pw-1"));
    ASSERT_TRUE(test::lock_keyring());
    start();
    ASSERT_TRUE(signIn("fay", "pw-1", false));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test::unlock_keyring());
    ASSERT_EQ(keyring("fay"), QString("pw-1"));  // still there: the keyring was locked

    start();
    EXPECT_FALSE(keyring("fay").has_value());
    EXPECT_EQ(text("login_user").toStdString(), "fay");
    EXPECT_EQ(text("login_password").toStdString(), "");
}

}  // namespace
}  // namespace qv::app
