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
        if (c.list == List::Deleted) ASSERT_TRUE(QFile::remove(accountPaths().userProfileFilePath));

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

}  // namespace
}  // namespace qv::app
