// The device tree screen under Xvfb over a scripted account.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/live/devlist/QVDevListController.h"
#include "app/live/tree/QVExpandViewController.h"
#include "app/platform/background.h"
#include "app/platform/progress_hud.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/session/shell_session.h"
#include "tree_screen_support.h"

namespace {

using namespace qv::test;
using namespace std::chrono_literals;

constexpr int64_t k_all_rights = 0x800 | 0x800000;

class TreeScreenTest : public DeviceScreenFixture {
protected:
    QVExpandViewController* open(int64_t actor = k_all_rights) {
        return show(new QVExpandViewController(actor));
    }
    bool press_alert(int index) {
        return wait_until([&] { return find<QWidget>("alert") != nullptr; }) &&
               click(QString("alert_button_%1").arg(index));
    }
};

TEST_F(TreeScreenTest, RowsCountsAndRights) {
    open();
    EXPECT_EQ(row_names(), (std::vector<QString>{"archive", "Shops", "door", "hall", "gate"}));
    EXPECT_EQ(row_counts(1), "[2/2]");  // nvr counts once, with Lab
    EXPECT_EQ(row_counts(3), "[4/4]");
    EXPECT_EQ(row_counts(2), "");  // a camera shows no counts
    EXPECT_TRUE(find<QPushButton>("btnAddDev")->isVisible());
    EXPECT_EQ(find<QWidget>("btnDelete_0"), nullptr);  // a group is never deleted
    EXPECT_NE(find<QWidget>("btnDelete_2"), nullptr);
    EXPECT_EQ(find<QWidget>("row_4")->findChild<QLabel*>("myiamgeView")->property("iconImage"),
              "camera list_list_camera_icon_offline.png");
    // The pointer resting on a row shows no image's file name.
    for (int i = 0; i < 5; ++i)
        for (QWidget* w : find<QWidget>(QString("row_%1").arg(i))->findChildren<QWidget*>())
            EXPECT_FALSE(w->toolTip().contains(".png")) << w->toolTip().toStdString();
    screenshot(home() + "/tree.png");
}

TEST_F(TreeScreenTest, WithoutRightsNoAddButtonAndNoDelete) {
    open(0x800000 - 1 - 0x800);
    const auto add = find_all<QPushButton>("btnAddDev");
    ASSERT_EQ(add.size(), 1);
    EXPECT_FALSE(add[0]->isVisible());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(find<QWidget>(QString("btnDelete_%1").arg(i)), nullptr);
}

TEST_F(TreeScreenTest, TopGroupsFoldAndUnfold) {
    open();
    ASSERT_TRUE(click("row_1"));  // Shops
    EXPECT_EQ(row_names(),
              (std::vector<QString>{"archive", "Shops", "Lab", "nvr", "door", "hall", "gate"}));
    ASSERT_TRUE(click("row_0"));  // an empty group unfolds to nothing below it
    EXPECT_EQ(row_names().size(), 7u);
    ASSERT_TRUE(click("row_1"));
    EXPECT_EQ(row_names(), (std::vector<QString>{"archive", "Shops", "door", "hall", "gate"}));
}

TEST_F(TreeScreenTest, SearchIgnoresCaseAndCoversNamesAndSerialNumbers) {
    open();
    ASSERT_TRUE(type("textSearch", "ab"));
    QTest::keyClick(find<QLineEdit>("textSearch"), Qt::Key_Return);
    // Lab by its name, door by its serial number XXABYY...
    EXPECT_EQ(row_names(), (std::vector<QString>{"Lab", "door"}));
    EXPECT_TRUE(find<QPushButton>("btnCancelSearch")->isVisible());
    ASSERT_TRUE(type("textSearch", ""));
    ASSERT_TRUE(click("btnSearch"));
    EXPECT_TRUE(row_names().empty());
    ASSERT_TRUE(click("btnCancelSearch"));
    EXPECT_EQ(row_names().size(), 5u);
}

// Click into the field, type, click where 搜索 was: nothing moved under the
// pointer when the search began, so the click searches and the text stays.
TEST_F(TreeScreenTest, TheSearchButtonStaysUnderThePointer) {
    open();
    auto* field = find<QLineEdit>("textSearch");
    auto* search = find<QPushButton>("btnSearch");
    QWidget* window = search->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QPoint at = search->mapTo(window, search->rect().center());
    field->clearFocus();  // the window may have given it to its first field
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    ASSERT_TRUE(find<QPushButton>("btnCancelSearch")->isVisible());
    QTest::keyClicks(field, "ab");
    QCoreApplication::processEvents();
    QWidget* under = window->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
    QCoreApplication::processEvents();
    EXPECT_EQ(under, search);
    EXPECT_EQ(row_names(), (std::vector<QString>{"Lab", "door"}));
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(TreeScreenTest, FoundGroupOpensItsGroupList) {
    open();
    ASSERT_TRUE(type("textSearch", "SHOP"));
    ASSERT_TRUE(click("btnSearch"));
    ASSERT_EQ(row_names(), std::vector<QString>{"Shops"});
    ASSERT_TRUE(click("row_0"));
    auto* list = qobject_cast<QVDevListController*>(nav()->top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row_names(), (std::vector<QString>{"Lab", "nvr"}));
}

TEST_F(TreeScreenTest, ChannelSheetPlaysTheChosenChannel) {
    open();
    ASSERT_TRUE(click("row_1"));  // unfold Shops: Lab, nvr below
    ASSERT_TRUE(click("row_3"));  // nvr's sheet
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("action_sheet") != nullptr; }));
    EXPECT_EQ(text("sheet_title"), "nvr");
    ASSERT_TRUE(click("sheet_button_4"));  // "取消"
    EXPECT_TRUE(qv::live::player_requests().empty());
    ASSERT_TRUE(click("row_5"));  // hall's sheet
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("action_sheet") != nullptr; }));
    EXPECT_EQ(text("sheet_button_0"), "Door");
    EXPECT_EQ(text("sheet_button_4"), "取消");
    ASSERT_TRUE(click("sheet_button_2"));  // Yard, channel 3
    const auto requests = qv::live::player_requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].channel, 3);
    EXPECT_EQ(sdk_double().node(requests[0].node.node)->name, "hall");
    EXPECT_EQ(requests[0].deviceActor, k_all_rights);
    EXPECT_EQ(nav()->top()->objectName(), "player_stand_in");
}

TEST_F(TreeScreenTest, NamesFromThePlatformAreShownAsTextNeverAsMarkup) {
    // A name that, read as markup, would draw a local picture 3000 wide.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = home() + "/local.png";
    ASSERT_TRUE(picture.save(file));
    const QString name = "<img src=" + file + " width=3000>";
    signIn(TreeNode::group(0, "root",
                           {channels_of(5, name.toUtf8().constData(), "SN00000000005", 4)}));
    open();
    const auto names = row_names();
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end());
    const QString row = QString("row_%1").arg(at - names.begin());
    auto* label = shown(row)->findChild<QLabel*>("cellLabel");
    EXPECT_LT(label->sizeHint().width(), 3000);
    ASSERT_TRUE(click(row));  // the channel sheet, titled with the name
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("action_sheet") != nullptr; }));
    auto* title = find<QLabel>("sheet_title");
    EXPECT_EQ(title->text(), name);
    EXPECT_LT(title->sizeHint().width(), 3000);
    EXPECT_LT(find<QWidget>("dialog_panel")->sizeHint().width(), 3000);
}

TEST_F(TreeScreenTest, OfflineCameraOpensNothing) {
    open();
    ASSERT_TRUE(click("row_4"));  // gate
    ASSERT_TRUE(wait_for_toast("设备不在线"));
    EXPECT_TRUE(qv::live::player_requests().empty());
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("toast") == nullptr; }));
    ASSERT_TRUE(click("row_1"));  // unfold Shops
    ASSERT_TRUE(click("row_2"));  // Lab plays channel 0 at its position
    const auto requests = qv::live::player_requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].channel, 0);
    // Its position in the account's device list.
    const auto devices = sdk_double().devices();
    int lab = -1;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i]->name == "Lab") lab = static_cast<int>(i);
    ASSERT_GT(lab, 0);
    EXPECT_EQ(requests[0].devCurindex, lab);
}

TEST_F(TreeScreenTest, DeleteUnbindsTheCameraSwipedEvenWhenRowsChangedMeanwhile) {
    auto* screen = open();
    ASSERT_TRUE(click("btnDelete_2"));  // door, id 3
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
    EXPECT_EQ(text("alert_message"), "是否删除该设备?");
    // The rows change under the alert: the delete still names door.
    ASSERT_TRUE(click("row_1"));
    EXPECT_EQ(row_name(2), "Lab");
    (void)screen;
    ASSERT_TRUE(click("alert_button_1"));
    ASSERT_TRUE(wait_until([&] { return text("progress_label") == "删除成功"; }));
    const auto call = sdk_double().last("sdk_server_unbind_device");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args.at(1), "3");
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
    ASSERT_TRUE(wait_until([&] { return relogin_->calls >= 1; }));  // refreshed afterwards
}

TEST_F(TreeScreenTest, RefusedDeleteShowsNoSuccess) {
    open();
    sdk_double().set_result("sdk_server_unbind_device", 0x70000E);
    ASSERT_TRUE(click("btnDelete_2"));
    ASSERT_TRUE(press_alert(1));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
    EXPECT_EQ(sdk_double().count("sdk_server_unbind_device"), 1);
    ASSERT_TRUE(wait_until([&] { return relogin_->calls >= 1; }));
}

TEST_F(TreeScreenTest, RefreshTimesOutAfter1500SecondsAndALateAnswerChangesNothing) {
    auto& c = clock();
    auto* screen = open();
    relogin_->hold = true;
    ASSERT_TRUE(click("btnRefresh"));
    EXPECT_TRUE(screen->reloading());
    EXPECT_EQ(text("progress_label"), "正在刷新设备列表...");
    c.advance(QVExpandViewController::k_refresh_timeout - 1s);
    EXPECT_TRUE(screen->reloading());
    c.advance(1s);
    ASSERT_TRUE(wait_for_toast("刷新设备列表超时"));
    EXPECT_FALSE(screen->reloading());
    EXPECT_EQ(find<QWidget>("progress_hud"), nullptr);
    // The account changes and the re-sign-in finally answers: the refresh
    // stays over (no shade, no second message), and the rows stay as they
    // were, their tree kept with them.
    clear_toasts();
    const auto rows = row_names();
    sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(9, "new", "SN9")}));
    relogin_->release();
    ASSERT_TRUE(wait_until([&] { return delegate().AllDevice().size() == 1; }));
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
    QTest::qWait(200);
    EXPECT_EQ(row_names(), rows);
    EXPECT_FALSE(screen->reloading());
    EXPECT_EQ(find<QWidget>("progress_hud"), nullptr);
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join(",").toStdString();
    EXPECT_EQ(relogin_->calls, 1);
    // The next refresh shows the new session's tree.
    ASSERT_TRUE(click("btnRefresh"));
    EXPECT_TRUE(wait_until([&] { return row_names() == std::vector<QString>{"new"}; }));
}

TEST_F(TreeScreenTest, RefreshRebuildsTheRowsWithOneReLogin) {
    open();
    ASSERT_TRUE(click("row_1"));
    EXPECT_EQ(row_names().size(), 7u);
    ASSERT_TRUE(click("btnRefresh"));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
    EXPECT_EQ(row_names().size(), 5u);  // every group folded again
    EXPECT_EQ(relogin_->calls, 1);
}

// "查看" on an alarm's alert while signed in: the application is asked to
// open the alarm's camera, and the device tab, appearing again, plays it
// with the session's rights, from the camera's place in the account's device
// list (where swiping goes on from) and, for a recorder, at its first online
// channel; a camera of another account is named as such and nothing plays.
// Either way the request is used up.
TEST_F(TreeScreenTest, AlarmViewPlaysItsCameraWhenTheDeviceTabAppears) {
    qv::plat::TabBarController* tabs = signInOnLoginScreen();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);  // devices, settings
    const struct {
        const char* sn;
        const char* plays;  // null: not in the account
        int channel;
    } cases[] = {
        {"NOT-IN-ACCOUNT", nullptr, 0},
        {"SN00000000011", "Lab", 0},   // inside the group Shops
        {"SN00000000005", "hall", 1},  // a recorder, from the player of the previous case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sn);
        qv::live::clear_player_requests();
        clear_toasts();
        qv::app::openDeviceFromNotification(c.sn);
        if (c.plays == nullptr) {
            ASSERT_TRUE(wait_for_toast("推送报警设备不在此账号下"));
            QTest::qWait(200);
            EXPECT_TRUE(qv::live::player_requests().empty());
            EXPECT_EQ(app_->nav()->top(), tabs);
        } else {
            ASSERT_TRUE(wait_until([&] { return !qv::live::player_requests().empty(); }));
            const auto requests = qv::live::player_requests();
            EXPECT_EQ(sdk_double().node(requests[0].node.node)->name, c.plays);
            EXPECT_EQ(requests[0].deviceActor, delegate().deviceActor());
            EXPECT_EQ(requests[0].channel, c.channel);
            const auto devices = delegate().AllDevice();
            ASSERT_GE(requests[0].devCurindex, 0);
            ASSERT_LT(requests[0].devCurindex, devices.size());
            EXPECT_EQ(devices[requests[0].devCurindex]->getNodeHandel(), requests[0].node.node);
            ASSERT_TRUE(
                wait_until([&] { return app_->nav()->top()->objectName() == "player_stand_in"; }));
        }
        EXPECT_FALSE(delegate().autoPlay());
    }
}

// The unread alarms the device tab asks for when the login's tab bar is
// built: some mark the second tab, none leave it unmarked.
class UnreadAlarmMark : public TreeScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnreadAlarmMark, OnTheSecondTab) {
    const int count = GetParam();
    sdk_double().hooks.sdk_server_get_unread_alarm_count = [count](sdk_server_handle, int* out) {
        *out = count;
        return 0;
    };
    const int asked = sdk_double().count("sdk_server_get_unread_alarm_count");
    qv::plat::TabBarController* tabs = signInOnLoginScreen();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_server_get_unread_alarm_count", asked + 1, 20s));
    QTest::qWait(100);
    if (count > 0) {
        ASSERT_TRUE(wait_until([&] { return !tabs->badge(1).isNull(); }));
        EXPECT_EQ(tabs->badge(1), "");
    } else {
        EXPECT_TRUE(tabs->badge(1).isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, UnreadAlarmMark, ::testing::Values(3, 0));

}  // namespace
