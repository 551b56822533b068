// The device tab of the application's window through the real SDK against
// the simulated platform: a camera deleted through its row after the
// platform forgot the session (it expired, or the platform restarted)
// leaves the account after one new sign-in.

#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

#include "app/platform/tab_bar_controller.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"
#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture_base.h"
#include "tree_rows_reading.h"

namespace {

// Two cameras on line whose rights (bit 11) allow deleting them.
std::string account() {
    std::string devices = sdk_test::device_json(11, "SN0011", "2015-08-20T10:10:00", "1:Door") +
                          ", " +
                          sdk_test::device_json(12, "SN0012", "2015-08-20T10:10:00", "1:Yard");
    const std::string rights = R"("PowerValue": "1023")";
    for (auto at = devices.find(rights); at != std::string::npos; at = devices.find(rights))
        devices.replace(at, rights.size(), R"("PowerValue": "4095")");
    return sdk_test::account_json("", devices);
}

class TreeEndToEnd : public qv::test::TreeRowsReading<qv::test::ScreenFixtureBase> {
protected:
    void SetUp() override {
        TreeRowsReading::SetUp();
        ASSERT_TRUE(platform_.started()) << platform_.error();
        ASSERT_EQ(platform_.control("fixture " + account()), "ok");
        ASSERT_EQ(sdk_init(), SDK_OK);
        app_ = std::make_unique<qv::test::AppSession>();
        app_->launch();
        app_->setPlatform("127.0.0.1", platform_.port());
        ASSERT_NE(app_->signInOnLoginScreen(), nullptr);
    }
    void TearDown() override {
        TreeRowsReading::TearDown();
        app_.reset();
    }

    // The platform loses every session and keeps its account, as after a
    // restart.
    bool forgetSessions() { return platform_.control("fixture " + account()) == "ok"; }
    int rowOf(const QString& name) const {
        const auto names = row_names();
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }

    websvc_test::platform platform_;
    std::unique_ptr<qv::test::AppSession> app_;
};

TEST_F(TreeEndToEnd, ACameraDeletedAfterThePlatformForgotTheSessionLeavesTheAccount) {
    ASSERT_TRUE(wait_until([&] { return rowOf("Cam 12") >= 0; }));
    ASSERT_TRUE(forgetSessions());
    const size_t before = platform_.requests().size();
    ASSERT_TRUE(click(QString("btnDelete_%1").arg(rowOf("Cam 12"))));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
    ASSERT_TRUE(click("alert_button_1"));  // "确定"
    ASSERT_TRUE(wait_until([&] { return text("progress_label") == "删除成功"; }));
    // The unbind refused as signed out, one sign-in, the unbind again.
    int logins = 0, unbinds = 0, loginsBeforeTheLastUnbind = 0;
    const auto requests = platform_.requests();
    for (size_t i = before; i < requests.size(); ++i) {
        if (requests[i].op == "AuthenticateV2") ++logins;
        if (requests[i].op == "UnbindDevice") {
            ++unbinds;
            loginsBeforeTheLastUnbind = logins;
        }
    }
    EXPECT_EQ(unbinds, 2);
    EXPECT_EQ(loginsBeforeTheLastUnbind, 1);
    // The tab then shows the account without it.
    EXPECT_TRUE(wait_until([&] { return row_names() == std::vector<QString>{"Cam 11"}; }))
        << row_names().size() << " rows";
}

}  // namespace
