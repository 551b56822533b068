// The device tab of the application's window through the real SDK against
// the simulated platform: a recorder's row shows its channels; a camera deleted through its row
// after the platform forgot the session (it expired, or the platform restarted) leaves the account
// after one new sign-in; search results and a group's list stay readable when a new sign-in
// replaces the tree they were read from, and show the new tree.

#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

#include "app/live/devlist/QVDevListController.h"
#include "app/live/tree/player_hook.h"
#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/tab_bar_controller.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"
#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture_base.h"
#include "tree_rows_reading.h"

namespace {

// Cameras on line (ids from first) whose rights (bit 11) allow deleting
// them.
std::string cameras(int first, int count) {
    std::string devices;
    for (int id = first; id < first + count; ++id)
        devices +=
            std::string(devices.empty() ? "" : ", ") +
            sdk_test::device_json(id, "SN00" + std::to_string(id), "2015-08-20T10:10:00", "1:Door");
    const std::string rights = R"("PowerValue": "1023")";
    for (auto at = devices.find(rights); at != std::string::npos; at = devices.find(rights))
        devices.replace(at, rights.size(), R"("PowerValue": "4095")");
    return devices;
}

// Cam 11 and Cam 12.
std::string account() {
    return sdk_test::account_json("", cameras(11, 2));
}

// Cam 11 and Cam 12, and the group Shop with Cam 13 and Cam 14; without the
// group, its cameras lie beside the others.
std::string account_with_shop(bool shop = true) {
    return sdk_test::account_json(shop ? sdk_test::group_json(5, 0, "Shop", "13, 14") : "",
                                  cameras(11, 4));
}

class TreeEndToEnd : public qv::test::TreeRowsReading<qv::test::ScreenFixtureBase> {
protected:
    void SetUp() override {
        TreeRowsReading::SetUp();
        ASSERT_TRUE(platform_.started()) << platform_.error();
        ASSERT_EQ(platform_.control("fixture " + fixture()), "ok");
        ASSERT_EQ(sdk_init(), SDK_OK);
        app_ = std::make_unique<qv::test::AppSession>();
        app_->launch();
        app_->setPlatform("127.0.0.1", platform_.port());
        ASSERT_NE(app_->signInOnLoginScreen(), nullptr);
        // The device tab asks for the unread alarms as it loads: that call
        // is over before a test makes the platform forget the session, or it
        // would be the one that signs in again.
        ASSERT_TRUE(wait_until([&] { return asked("GetAlarmHistoryUnReadCount") > 0; }));
        ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
    }
    void TearDown() override {
        TreeRowsReading::TearDown();
        app_.reset();
    }

    virtual std::string fixture() const { return account(); }
    // The platform loses every session and keeps its account, as after a
    // restart.
    bool forgetSessions() { return platform_.control("fixture " + fixture()) == "ok"; }
    int asked(const std::string& op) const {
        int n = 0;
        for (const auto& r : platform_.requests()) n += r.op == op;
        return n;
    }
    int logins() const { return asked("AuthenticateV2"); }
    // The n-th sign-in has happened and the work behind it is over (the
    // tree it replaced is gone unless something still holds it).
    bool signedInAgain(int n) {
        return wait_until([&] { return logins() >= n; }) &&
               wait_until([] { return qv::plat::background_running() == 0; });
    }
    bool search(const QString& term) { return type("textSearch", term) && click("btnSearch"); }
    // Deletes the row named name through its button and the alert's "确定".
    bool deleteRow(const QString& name) {
        const int row = rowOf(name);
        return row >= 0 && click(QString("btnDelete_%1").arg(row)) &&
               wait_until([&] { return find<QWidget>("alert") != nullptr; }) &&
               click("alert_button_1") &&
               wait_until([&] { return text("progress_label") == "删除成功"; }) &&
               wait_until([&] { return find<QWidget>("progress_hud") == nullptr; });
    }
    qv::plat::Screen* top() const { return app_->nav()->top(); }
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

class TreeWithRecorder : public TreeEndToEnd {
protected:
    // Cam 11, and the two-channel recorder Cam 15.
    std::string fixture() const override {
        return sdk_test::account_json(
            "", cameras(11, 1) + ", " +
                    sdk_test::device_json(15, "SN0015", "2015-08-20T10:10:00", "1:Front,2:Back"));
    }
};

// A recorder's row opens the sheet of its channels, named as the platform
// names them; the names are read from the SDK's own records.
TEST_F(TreeWithRecorder, ARecordersRowShowsItsChannelNames) {
    ASSERT_TRUE(wait_until([&] { return rowOf("Cam 15") >= 0; }));
    ASSERT_TRUE(click(QString("row_%1").arg(rowOf("Cam 15"))));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("action_sheet") != nullptr; }));
    EXPECT_EQ(text("sheet_title"), "Cam 15");
    EXPECT_EQ(text("sheet_button_0"), "Front");
    EXPECT_EQ(text("sheet_button_1"), "Back");
    EXPECT_EQ(text("sheet_button_2"), "取消");
    ASSERT_TRUE(click("sheet_button_2"));
    EXPECT_TRUE(wait_until([&] { return find<QWidget>("action_sheet") == nullptr; }));
}

class TreeReplaced : public TreeEndToEnd {
protected:
    std::string fixture() const override { return account_with_shop(); }
};

// A search shows rows read from the tree of the session. A new sign-in
// replaces that tree (the refresh signs in again, and so does the refresh
// after a delete): the results stay readable, and the same search runs
// again on the new tree.
TEST_F(TreeReplaced, SearchResultsAreSearchedAgainInTheNewTree) {
    const struct {
        const char* what;
        const char* deleted;  // null: the refresh button
        std::vector<QString> rows;
    } cases[] = {
        {"refresh", nullptr, {"Cam 11", "Cam 12", "Cam 13", "Cam 14"}},
        {"delete", "Cam 12", {"Cam 11", "Cam 13", "Cam 14"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(search("Cam 1"));
        ASSERT_EQ(row_names().size(), 4u);
        const int before = logins();
        if (c.deleted)
            ASSERT_TRUE(deleteRow(c.deleted));
        else
            ASSERT_TRUE(click("btnRefresh"));
        ASSERT_TRUE(signedInAgain(before + 1));
        EXPECT_TRUE(wait_until([&] { return row_names() == c.rows; }))
            << row_names().size() << " rows";
        EXPECT_EQ(text("textSearch"), "Cam 1");
        ASSERT_TRUE(click("btnCancelSearch"));
        ASSERT_TRUE(forgetSessions());  // the deleted camera is back in the account
    }
}

// A group's list after a delete signed in again: the list is the group's in
// the new tree, and a tap on a camera plays that camera.
TEST_F(TreeReplaced, AGroupListAfterADeleteShowsTheGroupInTheNewTree) {
    ASSERT_TRUE(search("Shop"));
    ASSERT_TRUE(click("row_0"));
    ASSERT_TRUE(wait_until([&] { return qobject_cast<QVDevListController*>(top()) != nullptr; }));
    ASSERT_EQ(row_names(), (std::vector<QString>{"Cam 13", "Cam 14"}));
    const int before = logins();
    ASSERT_TRUE(deleteRow("Cam 14"));
    ASSERT_TRUE(signedInAgain(before + 1));
    qv::live::clear_player_requests();
    ASSERT_TRUE(click("row_0"));
    const auto requests = qv::live::player_requests();
    ASSERT_EQ(requests.size(), 1);
    char* name = nullptr;
    ASSERT_EQ(sdk_node_get_name(requests[0].node.node, &name), SDK_OK);
    EXPECT_STREQ(name, "Cam 13");
    ASSERT_TRUE(app_->nav()->pop(false));  // the player
    EXPECT_TRUE(wait_until([&] { return row_names() == std::vector<QString>{"Cam 13"}; }))
        << row_names().size() << " rows";
}

// The group went from the account: its list closes as soon as a new
// sign-in shows it, and the tab shows the new tree.
TEST_F(TreeReplaced, AGroupListClosesWhenItsGroupIsGone) {
    ASSERT_TRUE(search("Shop"));
    ASSERT_TRUE(click("row_0"));
    ASSERT_TRUE(wait_until([&] { return qobject_cast<QVDevListController*>(top()) != nullptr; }));
    // The account changes on the platform, which forgets the session: the
    // delete's unbind signs in again before it is made once more.
    ASSERT_EQ(platform_.control("fixture " + account_with_shop(false)), "ok");
    ASSERT_TRUE(click(QString("btnDelete_%1").arg(rowOf("Cam 14"))));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
    ASSERT_TRUE(click("alert_button_1"));
    EXPECT_TRUE(wait_until([&] { return qobject_cast<QVDevListController*>(top()) == nullptr; }));
    ASSERT_TRUE(click("btnCancelSearch"));
    EXPECT_TRUE(wait_until([&] {
        return row_names() == std::vector<QString>{"Cam 11", "Cam 12", "Cam 13"};
    })) << row_names().size()
        << " rows";
}

}  // namespace
