// The whole application in its window against the stage, after the platform
// forgot the session: the next request signs in again and the session's
// device tree is replaced while screens still show nodes of the old one.
// What they show stays readable (under AddressSanitizer a read of a freed
// node ends the test), the lists show the new tree, and the live view goes
// on with its camera. A group's list whose group went leaves, but not from
// under a form presented over it: the form shows its outcome first. A menu
// entry chosen over a form opens where the user sees it, and going back
// finds the form as it was.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>

#include "app/live/adddevice/QVAddDevbySN.h"
#include "app/live/devlist/QVDevListController.h"
#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/platform/background.h"
#include "app/platform/top_screen.h"
#include "app/records/alarms/QVNotificationViewController.h"
#include "app/records/playback/QVRecordDeviceListViewController.h"
#include "app/records/playback/QVRecordListViewController.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "app/records/playback/record_node_actions.h"
#include "tests/app/support/window_forms.h"

namespace qv::app {
namespace {

class ReplacedTreeTest : public qv::test::WindowForms {
protected:
    // The n-th new sign-in is over, and so is the work that asked for it.
    bool signedInAgain(uint64_t n) {
        return wait_until([&] { return delegate().session().reloginAttempts() >= n; }, 60000) &&
               wait_until([] { return plat::background_running() == 0; }, 60000);
    }
    // The group 后院 leaves the account, and the platform forgets the
    // session: the next request signs in again and finds it gone.
    bool groupGoneAndSessionForgotten() {
        return platformControl("remove-group 6") == "ok" &&
               platformControl("forget-sessions") == "ok";
    }
    // The tree on the device tab, where the new camera shows.
    bool treeShows(const QString& camera) {
        return wait_until(
            [&] { return rootNav()->top() == tabs() && row_named(camera) != nullptr; });
    }
};

// The record screens read their rows from the tree; the alarm list, opened
// over them, signs in again. Back on them a tap acts on the new tree: the
// record list unfolds its group, a group's device list opens the search
// form for its camera.
TEST_F(ReplacedTreeTest, TheRecordScreensShowTheNewTree) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(choose("action_records"));
    ASSERT_TRUE(onTop("QVRecordListViewController"));
    ASSERT_TRUE(click("segRemote"));
    ASSERT_TRUE(wait_until([&] { return rowTexts(k_tree_rows).size() == 2; }));
    const struct {
        const char* screen;
        std::function<bool()> open;  // from the record list
        std::function<bool()> tapAndCheck;
    } cases[] = {
        {"QVRecordListViewController", [] { return true; },
         [&] {
             return clickRow(k_tree_rows, "商店") && wait_until([&] {
                        const QStringList rows = rowTexts(k_tree_rows);
                        return rows.size() == 5 &&
                               rows.filter(QRegularExpression("^(Door|NVR|后院)")).size() == 3;
                    });
         }},
        {"QVRecordDeviceListViewController",
         [&] {
             return clickRow(k_tree_rows, "后院") &&  // a group inside 商店
                    onTop("QVRecordDeviceListViewController") &&
                    rowTexts(k_group_rows) == QStringList{"Yard"};
         },
         [&] {
             auto* list = qobject_cast<QVRecordDeviceListViewController*>(rootNav()->top());
             if (list == nullptr || !clickRow(k_group_rows, "Yard")) return false;
             auto* form = qobject_cast<QVSelectedRecordDateView*>(list->presentedScreen());
             return form != nullptr && node_name(form->selectednode.node, "") == "Yard";
         }},
    };
    uint64_t signIns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(c.open());
        ASSERT_EQ(platformControl("forget-sessions"), "ok");
        ASSERT_TRUE(choose("action_alarms"));  // its fetch signs in again
        ASSERT_TRUE(signedInAgain(++signIns));
        ASSERT_TRUE(click("nav_back"));
        ASSERT_TRUE(onTop(c.screen));
        EXPECT_TRUE(c.tapAndCheck());
    }
}

// A new sign-in replaces the tree while the device tab or a group's list
// stays (the device tab's refresh signs in again, and so does the alarm list
// opened from the menu): the screen shows the new tree and keeps nothing of
// the old one, which goes. A channel sheet still open then chooses from its
// device in the new tree.
TEST_F(ReplacedTreeTest, TheDeviceScreensLetGoOfTheTreeANewSignInReplaced) {
    ASSERT_TRUE(sign_in());
    uint64_t signIns = 0;
    auto unfoldShop = [&] {
        return (row_named("NVR") != nullptr || click_row("商店")) &&
               wait_until([&] { return row_named("NVR") != nullptr; });
    };
    auto onTabs = [&] {
        return wait_until([&] { return rootNav()->top() == tabs() && tabs()->isVisible(); });
    };
    // Back to the screen of that name, or to the tab bar (null).
    auto signInAgainFromTheAlarmList = [&](const char* back) {
        return platformControl("forget-sessions") == "ok" && choose("action_alarms") &&
               signedInAgain(++signIns) && click("nav_back") && (back ? onTop(back) : onTabs());
    };
    const struct {
        const char* what;
        std::function<bool()> before;  // on the device tab, rows shown
        std::function<bool()> signIn;  // ends where the screen shows again
        std::function<bool()> after;   // what the screen shows then
    } cases[] = {
        {"a channel chosen on a sheet, then a refresh",
         [&] {
             return unfoldShop() && click_row("NVR") &&
                    wait_until([&] { return shown<QWidget>("action_sheet") != nullptr; }) &&
                    click("sheet_button_0") && onTop("player_screen") &&
                    click_when_ready("btnGoBack") && onTabs();
         },
         [&] { return click("btnRefresh") && signedInAgain(++signIns); },
         [&] { return wait_until([&] { return row_named("商店") != nullptr; }); }},
        {"a channel sheet open",
         [&] {
             return unfoldShop() && click_row("NVR") &&
                    wait_until([&] { return shown<QWidget>("action_sheet") != nullptr; });
         },
         [&] { return signInAgainFromTheAlarmList(nullptr); },
         [&] {
             // The recorder's second channel, found in the new tree.
             return shown<QWidget>("action_sheet") != nullptr && click("sheet_button_1") &&
                    wait_until([&] {
                        plat::Screen* top = rootNav()->top();
                        return top != nullptr && top->objectName() == "player_screen" &&
                               top->title().startsWith("Back");
                    }) &&
                    click_when_ready("btnGoBack") && onTabs();
         }},
        {"the list of a group inside a group",
         [&] {
             return unfoldShop() && click_row("后院") && onTop("QVDevListController") &&
                    wait_until([&] { return row_named("Yard") != nullptr; });
         },
         [&] { return signInAgainFromTheAlarmList("QVDevListController"); },
         [&] {
             return wait_until([&] { return row_named("Yard") != nullptr; }) && click("nav_back") &&
                    onTabs();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.before());
        const std::weak_ptr<const QVTree> shownTree = delegate().GetTreeHandle();
        ASSERT_FALSE(shownTree.expired());
        ASSERT_TRUE(c.signIn());
        EXPECT_NE(delegate().GetTreeHandle(), shownTree.lock());
        EXPECT_TRUE(wait_until([&] { return shownTree.expired(); }))
            << shownTree.use_count() << " holders of the replaced tree left";
        EXPECT_TRUE(c.after());
    }
}

// The live view's camera came from the tree a new sign-in replaced (the
// shop-patrol right is asked for as the view opens, and signs in again): it
// goes on playing, and "连接方式" names its path.
TEST_F(ReplacedTreeTest, TheLiveViewKeepsItsCamera) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(click_row("商店"));
    ASSERT_TRUE(wait_until([&] { return row_named("Door") != nullptr; }));
    ASSERT_EQ(platformControl("forget-sessions"), "ok");
    ASSERT_TRUE(click_row("Door"));
    ASSERT_TRUE(onTop("player_screen"));
    ASSERT_TRUE(signedInAgain(1));
    auto* player = qobject_cast<player::QVPlayerViewController*>(rootNav()->top());
    ASSERT_NE(player, nullptr);
    const int pictures = player->paintView()->pictures();
    EXPECT_TRUE(wait_until([&] { return player->paintView()->pictures() > pictures + 10; }, 60000));
    ASSERT_TRUE(wait_until([&] { return click("btnConnectType"); }));
    EXPECT_TRUE(wait_until([&] { return text("labelTitel") == "Door:(中转)"; }))
        << text("labelTitel").toStdString();
}

// The ways the application signs in again, from the device tab.
enum class SignInAgain { Refresh, ListAfterAnAdd, LostSession };

class RelayAfterSignIn : public ReplacedTreeTest,
                         public ::testing::WithParamInterface<SignInAgain> {};

// The door camera is reached only through the relay, which the account's
// relay services name. Every new sign-in (the tree's 刷新, 列表界面 after a
// camera was added, a lost session signed in again on the next request)
// asks for them as the first one did, so Door, opened from the new tree,
// plays again.
TEST_P(RelayAfterSignIn, ACameraBehindTheRelayPlaysFromTheNewTree) {
    ASSERT_TRUE(sign_in());
    const auto onTabs = [&] {
        return wait_until([&] { return rootNav()->top() == tabs() && tabs()->isVisible(); });
    };
    const auto playAndLeaveDoor = [&] {
        return open_door() && click_when_ready("btnGoBack") && onTabs();
    };
    ASSERT_TRUE(playAndLeaveDoor());
    const std::function<bool()> ways[] = {
        [&] { return click("btnRefresh") && signedInAgain(1); },
        [&] {
            QPointer<QVDevListController> list = openGroupList();
            QPointer<QVAddDevbySN> form = list ? openAddForm(list) : nullptr;
            return form != nullptr && clickIn(form, "btnAddDev") &&
                   wait_until([&] { return text("alert_message") == "添加成功"; }, 60000) &&
                   click("alert_button_1") &&  // 列表界面
                   signedInAgain(1) && wait_until([&] { return form.isNull() && seen(list); }) &&
                   click("nav_back") && onTabs();
        },
        [&] {
            return platformControl("forget-sessions") == "ok" && choose("action_alarms") &&
                   signedInAgain(1) && click("nav_back") && onTabs();
        },
    };
    const std::weak_ptr<const QVTree> before = delegate().GetTreeHandle();
    ASSERT_TRUE(ways[static_cast<int>(GetParam())]());
    // Door comes from the new tree: nothing shows the earlier one.
    ASSERT_TRUE(wait_until([&] { return before.expired(); }));
    EXPECT_TRUE(playAndLeaveDoor());
}

std::string way_name(const ::testing::TestParamInfo<SignInAgain>& info) {
    static const char* const names[] = {"Refresh", "ListAfterAnAdd", "LostSession"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, RelayAfterSignIn,
                         ::testing::Values(SignInAgain::Refresh, SignInAgain::ListAfterAnAdd,
                                           SignInAgain::LostSession),
                         way_name);

// The add on a forgotten session signs in again, and the new tree has no
// 后院: the form over its list stays, with what was typed, until it has
// shown its outcome; 列表界面 then closes the form, the list leaves, and the
// tree shows the new camera without 刷新.
TEST_F(ReplacedTreeTest, AnAddFormOverAGoneGroupsListShowsItsOutcomeBeforeTheListLeaves) {
    ASSERT_TRUE(sign_in());
    QPointer<QVDevListController> list = openGroupList();
    ASSERT_NE(list, nullptr);
    QPointer<QVAddDevbySN> form = openAddForm(list);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(groupGoneAndSessionForgotten());
    ASSERT_TRUE(clickIn(form, "btnAddDev"));  // 添加
    ASSERT_TRUE(wait_until([&] { return !text("alert_message").isEmpty(); }, 60000));
    EXPECT_EQ(text("alert_message"), "添加成功");
    EXPECT_GE(delegate().session().reloginAttempts(), 1u);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(keptItsText(form));
    EXPECT_EQ(rootNav()->top(), list.data());  // under the form until its outcome is answered
    ASSERT_TRUE(click("alert_button_1"));      // 列表界面
    EXPECT_TRUE(wait_until([&] { return list.isNull() && form.isNull(); }));
    EXPECT_TRUE(treeShows("Garage"));
}

// The forms presented over a group's list.
enum class Form { AddBySerialNumber, RecordSearch };

class FormOverAGroupList : public ReplacedTreeTest, public ::testing::WithParamInterface<Form> {};

// 报警消息 chosen while a form is presented over a group's list: the alarm
// list is what the user sees, and its new sign-in finds the group gone.
// 返回 shows the form again as it was, the list still under it; once the
// form is done the list leaves.
TEST_P(FormOverAGroupList, AMenuEntryOpensOverTheFormAndTheListLeavesAfterIt) {
    ASSERT_TRUE(sign_in());
    QPointer<QVDevListController> groupList;
    QPointer<QVAddDevbySN> addForm;
    QPointer<QVSelectedRecordDateView> searchForm;
    const struct {
        std::function<plat::Screen*()> open;  // the list and the form over it
        std::function<bool()> kept;           // what the user changed in the form
        std::function<bool()> finish;         // as the user ends the form
        std::function<bool()> after;          // what shows once the list left
    } cases[] = {
        {[&]() -> plat::Screen* {
             groupList = openGroupList();
             if (groupList != nullptr) addForm = openAddForm(groupList);
             return addForm;
         },
         [&] { return keptItsText(addForm); },
         [&] {
             return clickIn(addForm, "btnAddDev") &&
                    wait_until([&] { return text("alert_message") == "添加成功"; }, 60000) &&
                    click("alert_button_1");  // 列表界面
         },
         [&] { return treeShows("Garage"); }},
        {[&]() -> plat::Screen* {
             searchForm = openRecordSearch();
             // Alarm recordings are left out of the search.
             if (!clickIn(searchForm, "alarmButton")) return nullptr;
             return searchForm;
         },
         [&] {
             auto* b =
                 searchForm ? searchForm->findChild<QAbstractButton*>("alarmButton") : nullptr;
             return b != nullptr && !b->isChecked();
         },
         [&] { return clickIn(searchForm, "backBtn"); },  // 返回
         [&] { return onTop("QVRecordListViewController"); }},
    };
    const auto& c = cases[static_cast<int>(GetParam())];
    QPointer<plat::Screen> form = c.open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(c.kept());
    QPointer<plat::Screen> list = rootNav()->top();
    ASSERT_TRUE(groupGoneAndSessionForgotten());

    ASSERT_TRUE(choose("action_alarms"));
    QPointer<QVNotificationViewController> alarms;
    EXPECT_TRUE(wait_until([&] {
        alarms = qobject_cast<QVNotificationViewController*>(topScreen());
        return seen(alarms);
    }));
    ASSERT_TRUE(signedInAgain(1));
    ASSERT_NE(alarms, nullptr);
    ASSERT_TRUE(clickIn(alarms->navigationController(), "nav_back"));  // 返回
    EXPECT_TRUE(wait_until([&] { return alarms.isNull() && seen(form); }));
    EXPECT_TRUE(c.kept());
    EXPECT_EQ(rootNav()->top(), list.data());

    ASSERT_TRUE(c.finish());
    EXPECT_TRUE(wait_until([&] { return list.isNull() && form.isNull(); }));
    EXPECT_TRUE(c.after());
}

INSTANTIATE_TEST_SUITE_P(Forms, FormOverAGroupList,
                         ::testing::Values(Form::AddBySerialNumber, Form::RecordSearch),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return info.param == Form::AddBySerialNumber ? "AddBySerialNumber"
                                                                          : "RecordSearch";
                         });

}  // namespace
}  // namespace qv::app
