// The login screen with the application's own keyring access: a keyring that
// cannot be reached or never answers costs the user the remembered password,
// never the login or a frozen window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>

#include "app/platform/plist.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/login/QVLoginView.h"
#include "app/shell/session/shell_session.h"
#include "tests/app/shell/accounts/silent_secret_service.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;

// The largest pause between two ticks of a short UI-thread timer: how long
// the window could not answer.
class UiGapMeter {
public:
    UiGapMeter() {
        since_.start();
        QObject::connect(&tick_, &QTimer::timeout,
                         [this] { largest_ = std::max(largest_, since_.restart()); });
        tick_.start(20);
    }
    qint64 largestMs() const { return largest_; }

private:
    QTimer tick_;
    QElapsedTimer since_;
    qint64 largest_ = 0;
};

// A loaded machine may pause the UI thread now and then; a keyring call on it
// would block for the D-Bus time-out (25 s) or for good.
constexpr qint64 kLargestUiGapMs = 1500;

class KeyringLoginTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        sdk_double().set_tree(
            qv::test::TreeNode::group(0, "root", {qv::test::TreeNode::device(1, "cam", "SN1")}));
        makeLoginSession().setServer(nullptr);
    }
    void back() {
        nav()->popToRoot(false);
        QCoreApplication::processEvents();
    }
    bool rememberTicked() { return find<QAbstractButton>("checkboxButton")->isChecked(); }
    bool storedRemember() {
        return plat::read_plist(accountPaths().curUserFilePath)
            .value_or(QVariant())
            .toList()
            .value(2)
            .toBool();
    }
};

TEST_F(KeyringLoginTest, WithoutAKeyringTheRememberChoiceIsClearedAndSaidOnce) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    show(new QVLoginView);
    ASSERT_TRUE(signIn("alice", "pw"));
    EXPECT_TRUE(wait_for_toast(QVRememberNotice::kText));
    EXPECT_TRUE(wait_until([&] { return !storedRemember(); }));
    back();
    EXPECT_EQ(text("login_user"), "alice");
    EXPECT_FALSE(rememberTicked());

    // Ticked again: cleared again, but said only once.
    ASSERT_TRUE(signIn("alice", "pw"));
    back();
    EXPECT_TRUE(wait_until([&] { return !rememberTicked() && !storedRemember(); }));
    EXPECT_FALSE(toasts().contains(QVRememberNotice::kText));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// Last: the keyring's calls stay unanswered for the rest of the run.
TEST_F(KeyringLoginTest, ALoginNeverWaitsForAKeyringThatDoesNotAnswer) {
    static test::SilentSecretService* keyring = new test::SilentSecretService;  // for the run
    ASSERT_TRUE(keyring->owns()) << "the test's own session bus has no other keyring";
    UiGapMeter meter;
    show(new QVLoginView);
    ASSERT_TRUE(signIn("alice", "pw"));
    // The login screen again: it asks the keyring for the remembered
    // password, behind the store that has not been answered.
    back();
    EXPECT_EQ(text("login_user"), "alice");
    QElapsedTimer watched;
    watched.start();
    wait_until([&] { return watched.elapsed() > 2000; });
    EXPECT_LT(meter.largestMs(), kLargestUiGapMs);
    EXPECT_EQ(text("login_password"), "");
    // And a second login goes through as well.
    ASSERT_TRUE(signIn("alice", "pw"));
    EXPECT_LT(meter.largestMs(), kLargestUiGapMs);
}

}  // namespace
}  // namespace qv::app
