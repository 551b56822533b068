// The whole application in its window against the simulated peers of
// scripts/run, driven as a user drives it: alarm alerts arrive through the
// notification socket and show where the user is (whole, however long their
// text; never without a text or with receiving switched off in the
// settings), the login screen leads to the cameras of the local network,
// and the arrow keys switch the live view's camera, except while its
// picture is zoomed or its patrol capture is open; a camera that goes away
// is told once and its return ends the tale. A screen presented over the
// window holds the keys, and a password change made from the menu over a
// form ends at the login screen. Nothing the application sets itself is set
// here.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWindow>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/platform/dialogs.h"
#include "app/platform/registry.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/common/QVAlertView.h"
#include "app/shell/settings/QVSettingViewController.h"
#include "tests/app/support/whole_text.h"
#include "tests/app/support/window_forms.h"

namespace qv::app {
namespace {

constexpr char k_alarm[] =
    R"({"aps":{"alert":{"loc-key":"移动侦测报警 Front door"}},"channel":0,"sn":"QVDEMO0000001"})";
constexpr char k_alarm_text[] = "移动侦测报警 Front door";
// The index of the tab that carries the unread mark.
constexpr int k_settings_tab = 1;

class AppWindowTest : public qv::test::WindowForms {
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

    // The live player on top, or null.
    player::QVPlayerViewController* player() const {
        return qobject_cast<player::QVPlayerViewController*>(rootNav()->top());
    }
    // The player on top draws that camera's picture: titled with it, the
    // cover gone and more pictures drawn than drawn_before.
    bool shows(const QString& camera, int drawn_before = 0) {
        return wait_until(
            [&] {
                auto* p = player();
                return p != nullptr && p->isVisible() && p->title().startsWith(camera) &&
                       !shown<QWidget>("coverView") && p->paintView()->pictures() > drawn_before;
            },
            60000);
    }
    int pictures() const { return player() ? player()->paintView()->pictures() : 0; }
    // The door's row tapped in its group, and its picture shown.
    bool open_door() {
        return click_row("商店") && wait_until([&] { return row_named("Door") != nullptr; }) &&
               click_row("Door") && shows("Door");
    }

    // The "网络异常!" alerts on the player, counted; the most seen at once so
    // far is kept.
    int network_alerts() {
        int n = 0;
        for (QVAlertView* a : find_all<QVAlertView>("QVAlertView"))
            n += a->isVisible() && a->message() == "网络异常!";
        most_network_alerts_ = std::max(most_network_alerts_, n);
        return n;
    }
    int most_network_alerts_ = 0;

    // Ctrl and the wheel over the picture, as the user zooms it (in: away
    // from the user).
    void zoom(bool in) {
        auto* view = player()->paintView();
        const QPointF at = view->rect().center();
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, in ? 120 : -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
    // The record button shows a recording running.
    bool recording() const { return text("btnRecord") == "停止录像"; }

    // The device tree marks the settings tab for the stage's unread alarms
    // once it has loaded; waited for, then cleared as the background clears
    // it, so that a mark after this is a payload's.
    void clear_unread_mark() {
        ASSERT_TRUE(wait_until([&] { return !settingsMark().isNull(); }));
        backgroundAndBack();
        ASSERT_TRUE(settingsMark().isNull());
    }

    // Chooses an entry of the window's menu as the user does: the menu's
    // title clicked, then the entry.
    bool choose_from_menu(const char* entry) {
        QMenuBar* bar = mainWindow()->menuBar();
        auto* action = bar->findChild<QAction*>(entry);
        auto* menu = action != nullptr ? qobject_cast<QMenu*>(action->parent()) : nullptr;
        if (menu == nullptr || !action->isEnabled()) return false;
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        if (!wait_until([&] { return menu->isVisible(); })) return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return wait_until([&] { return !menu->isVisible(); });
    }
    // Selects a tab of the tab bar by clicking it.
    bool click_tab(int index) {
        auto* bar = tabs() != nullptr ? tabs()->findChild<QTabBar*>("tab_bar") : nullptr;
        if (bar == nullptr) return false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        return wait_until([&] { return tabs()->selectedIndex() == index; });
    }
    // The settings detail screen opened from the menu, its receive switch
    // clicked, and the screen left again; the switch's state after the click.
    bool click_receive_switch() {
        if (!choose_from_menu("QVSettingViewController")) return false;
        if (!wait_until([&] { return shown<QCheckBox>("notifySwitch") != nullptr; })) return false;
        const bool was = shown<QCheckBox>("notifySwitch")->isChecked();
        EXPECT_TRUE(click("notifySwitch"));
        EXPECT_NE(shown<QCheckBox>("notifySwitch")->isChecked(), was);
        const bool now = shown<QCheckBox>("notifySwitch")->isChecked();
        EXPECT_TRUE(click("btnBack"));
        EXPECT_TRUE(wait_until([&] { return rootNav()->top() == tabs(); }));
        return now;
    }
    // Signs out on the settings tab: 注销, then 确定.
    bool sign_out() {
        return click_tab(k_settings_tab) && click("btnLogout") &&
               wait_until([&] { return shown<QWidget>("action_sheet") != nullptr; }) &&
               click("sheet_button_0") &&
               wait_until([&] { return shown<QWidget>("login_user") != nullptr; });
    }
    // The registration form opened over the login screen, its name field
    // typed into.
    bool open_registration() {
        return click("btnRegister") &&
               wait_until([&] { return shown<QWidget>("QVRegisterView") != nullptr; }) &&
               type("textName", "newcomer");
    }
    bool registration_kept() const {
        return shown<QWidget>("QVRegisterView") != nullptr && text("textName") == "newcomer";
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
    EXPECT_FALSE(settingsMark().isNull());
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

// Payloads with no alarm text to show: nothing shows and nothing closes,
// signed out or in. An alarm text of several lines, or of more lines than
// the window holds, shows whole in the alert, which stays in the window.
TEST_F(AppWindowTest, APayloadWithoutAlarmTextDoesNothingAndLongTextsShowWhole) {
    const char* no_text[] = {
        R"({})",
        R"({"x":1})",
        R"({"aps":{"alert":{"loc-key":12}},"sn":"QVDEMO0000001"})",
        R"({"aps":{"alert":"移动侦测报警"},"sn":"QVDEMO0000001"})",
        R"({"aps":{"alert":{"loc-key":""}},"sn":"QVDEMO0000001"})",
    };
    ASSERT_TRUE(open_registration());
    for (const char* payload : no_text) {
        notify(payload);
        EXPECT_TRUE(registration_kept()) << payload;
    }
    ASSERT_TRUE(click("btnBack"));
    ASSERT_TRUE(wait_until([&] { return shown<QWidget>("QVRegisterView") == nullptr; }));

    ASSERT_TRUE(sign_in());
    clear_unread_mark();
    for (const char* payload : no_text) notify(payload);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate().applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(settingsMark().isNull());

    QStringList many;
    for (int i = 1; i <= 80; ++i) many << QStringLiteral("第%1次 移动侦测报警 Front door").arg(i);
    const struct {
        const char* what;
        QString text;
        bool scrolls;
    } texts[] = {
        {"two-lines", QStringLiteral("移动侦测报警\n前门摄像头"), false},
        {"a-line-wrapping-to-two",
         QStringLiteral("移动侦测报警：前门摄像头在营业时间以外检测到有人进入后门区域"), false},
        {"many-lines", many.join('\n'), true},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        const QJsonObject alert_text{{"loc-key", t.text}};
        notify(QJsonDocument(QJsonObject{{"aps", QJsonObject{{"alert", alert_text}}},
                                         {"sn", "QVDEMO0000001"}})
                   .toJson(QJsonDocument::Compact));
        ASSERT_TRUE(wait_until([&] { return alertShows(t.text); }));
        auto* label = shown<QLabel>("alert_message");
        ASSERT_NE(label, nullptr);
        screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) +
                       QStringLiteral("/alarm-%1.png").arg(t.what),
                   mainWindow());
        // Every line can be seen, at once or by scrolling the message
        // within the alert, which lies within the window with its buttons.
        EXPECT_TRUE(qv::test::shows_whole_text(label, t.scrolls));
        for (const char* name : {"dialog_panel", "alert_button_0", "alert_button_1"})
            EXPECT_TRUE(qv::test::lies_within_window(shown<QWidget>(name))) << name;
        ASSERT_TRUE(click("alert_button_0"));
        ASSERT_TRUE(wait_until([&] { return alert() == nullptr; }));
    }
}

// The settings' switch for receiving alarm messages, clicked off: an alarm
// shows nothing on the device tab, and signed out it closes no form; the
// choice is kept for the next sign-in, and clicked on again alarms show.
TEST_F(AppWindowTest, WithReceivingSwitchedOffAlarmsShowNothing) {
    ASSERT_TRUE(sign_in());
    clear_unread_mark();
    EXPECT_FALSE(click_receive_switch());
    ASSERT_EQ(tabs()->selectedIndex(), 0);
    notify(k_alarm);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate().applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(settingsMark().isNull());

    ASSERT_TRUE(sign_out());
    ASSERT_TRUE(open_registration());
    notify(k_alarm);
    EXPECT_TRUE(registration_kept());
    ASSERT_TRUE(click("btnBack"));
    ASSERT_TRUE(wait_until([&] { return shown<QWidget>("QVRegisterView") == nullptr; }));

    ASSERT_TRUE(sign_in());
    clear_unread_mark();
    notify(k_alarm);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(settingsMark().isNull());
    EXPECT_TRUE(click_receive_switch());
    notify(k_alarm);
    ASSERT_TRUE(wait_until([&] { return alertShows(k_alarm_text); }));
    EXPECT_FALSE(settingsMark().isNull());
}

TEST_F(AppWindowTest, ArrowKeysInTheWindowSwitchTheLiveViewsCamera) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(click_row("商店"));
    ASSERT_TRUE(wait_until([&] { return row_named("Door") != nullptr; }));
    ASSERT_TRUE(click_row("Door"));
    ASSERT_TRUE(playing("Door"));
    // The focus is wherever the last click left it: on a control the player
    // enables once the stream runs.
    ASSERT_TRUE(click_when_ready("btnListen"));

    // Right: the next camera of the account, the recorder, at its first
    // channel in the tree's order (its title is the channel's name, Back
    // before Front); left: back to the door.
    press(Qt::Key_Right);
    ASSERT_TRUE(playing("Back"));
    press(Qt::Key_Left);
    ASSERT_TRUE(playing("Door"));
}

// While the picture is zoomed an arrow changes nothing, a running recording
// included; while the patrol capture is open the arrows do not leave the
// camera it was taken on, and 保存 files it under that camera.
TEST_F(AppWindowTest, ArrowsChangeNothingWhileZoomedOrWhileThePatrolCaptureIsOpen) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());

    // Zoomed and recording: the arrow neither switches nor stops.
    ASSERT_TRUE(wait_until([&] { return click("btnRecord"); }));
    ASSERT_TRUE(wait_until([&] { return recording(); }));
    zoom(true);
    ASSERT_NE(player()->zoomScale(), 1.0);
    press(Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recording());
    EXPECT_TRUE(player()->title().startsWith("Door"));
    EXPECT_EQ(shown<QWidget>("coverView"), nullptr);
    zoom(false);
    ASSERT_EQ(player()->zoomScale(), 1.0);
    ASSERT_TRUE(click("btnRecord"));
    ASSERT_TRUE(wait_until([&] { return !recording(); }));

    // The capture's items focused, as the user picks one.
    ASSERT_TRUE(wait_until([&] { return click("btnShopRound"); }));
    ASSERT_TRUE(wait_until([&] { return shown<QWidget>("shop_round_panel") != nullptr; }));
    auto* items = shown<QListWidget>("shop_round_items");
    ASSERT_TRUE(items != nullptr && items->count() > 0);
    const QRect first = items->visualItemRect(items->item(0));
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, first.center());
    const int before = pictures();
    press(Qt::Key_Right);
    ASSERT_TRUE(items->hasFocus());
    // The door's pictures go on, and nothing else starts.
    EXPECT_TRUE(wait_until([&] { return pictures() > before + 10; }));
    EXPECT_TRUE(player()->title().startsWith("Door"));
    EXPECT_EQ(shown<QWidget>("coverView"), nullptr);
    ASSERT_TRUE(click("shop_round_save"));
    ASSERT_TRUE(wait_for_toast("保存成功。", 60000));
    // The platform keeps the record under the door (guid-1), none under the
    // recorder.
    const auto records =
        QVShopPatrol::sharedShopPatrol().getDetailPatrolInfo(QString(), QString(), QString(), 1);
    ASSERT_TRUE(records.has_value());
    int door = 0, recorder = 0;
    for (const QStringList& r : *records) {
        door += r.contains("Door") && r.contains("guid-1");
        recorder += r.contains("NVR") || r.contains("guid-2");
    }
    EXPECT_EQ(door, 1);
    EXPECT_EQ(recorder, 0);

    // With the panel closed the arrow switches, as it always does.
    EXPECT_EQ(shown<QWidget>("shop_round_panel"), nullptr);
    press(Qt::Key_Right);
    EXPECT_TRUE(shows("Back"));
}

// The recorder fails for real (its process ends) while the user goes to it
// and through its channels: each failure is told, yet one "网络异常!" alert
// at most is up; when the recorder is back, its picture closes the alert.
TEST_F(AppWindowTest, AFailingCameraShowsOneNetworkAlertAndItsPictureClosesIt) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(tell_stage("down NVR"));
    ASSERT_TRUE(open_door());

    // To the recorder's first channel: the login fails, is tried once more
    // and the alert says so.
    press(Qt::Key_Right);
    ASSERT_TRUE(wait_until(
        [&] { return network_alerts() == 1 && player()->title().startsWith("Back"); }, 60000));
    // On to its next channel, which fails the same way.
    press(Qt::Key_Right);
    ASSERT_TRUE(wait_until(
        [&] {
            network_alerts();
            return player()->title().startsWith("Front") && shown<QWidget>("coverView") == nullptr;
        },
        60000));
    ASSERT_TRUE(tell_stage("up NVR"));
    const int before = pictures();
    press(Qt::Key_Left);
    EXPECT_TRUE(shows("Back", before));
    EXPECT_TRUE(wait_until([&] { return network_alerts() == 0; }));
    EXPECT_LE(most_network_alerts_, 1);
}

// 查看 on an alarm opens its camera where a tapped row would: the arrows go
// on from that camera, and a recorder plays a channel of its own.
TEST_F(AppWindowTest, AlarmViewStartsTheLiveViewAtItsCamerasPlace) {
    ASSERT_TRUE(sign_in());
    notify(R"({"aps":{"alert":{"loc-key":"移动侦测报警 Yard"}},"channel":0,"sn":"QVDEMO0000003"})");
    ASSERT_TRUE(wait_until([&] { return alertShows("移动侦测报警 Yard"); }));
    ASSERT_TRUE(click("alert_button_1"));  // 查看
    ASSERT_TRUE(shows("Yard"));
    // The account's cameras in the tree's order: Attic (offline), Door, NVR,
    // Yard. Before the yard comes the recorder, at its last channel.
    press(Qt::Key_Left);
    EXPECT_TRUE(shows("Front"));

    ASSERT_TRUE(click("btnGoBack"));
    ASSERT_TRUE(wait_until([&] { return rootNav()->top() == tabs() && tabs()->isVisible(); }));
    notify(R"({"aps":{"alert":{"loc-key":"移动侦测报警 NVR"}},"channel":0,"sn":"QVDEMO0000002"})");
    ASSERT_TRUE(wait_until([&] { return alertShows("移动侦测报警 NVR"); }));
    ASSERT_TRUE(click("alert_button_1"));
    // Its first online channel in the tree's order, titled with its name.
    EXPECT_TRUE(shows("Back"));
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

// The forms a menu entry can open over: the add-by-serial-number form (its
// flow takes the entry's screen), and the record search form (the entry's
// screen comes in a navigation of its own).
enum class Under { AddForm, RecordSearch };
const char* under_name(const ::testing::TestParamInfo<Under>& info) {
    return info.param == Under::AddForm ? "AddForm" : "RecordSearch";
}

class OverAForm : public AppWindowTest, public ::testing::WithParamInterface<Under> {
protected:
    // The form, opened as the user opens it.
    plat::Screen* openForm() {
        if (GetParam() == Under::RecordSearch) return openRecordSearch();
        QVDevListController* list = openGroupList();
        return list != nullptr ? openAddForm(list) : nullptr;
    }
    // 设置详情 chosen from the menu, shown over the form.
    QVSettingViewController* openSettingsDetail() {
        if (!choose_from_menu("QVSettingViewController")) return nullptr;
        QVSettingViewController* settings = nullptr;
        wait_until([&] {
            settings = qobject_cast<QVSettingViewController*>(topScreen());
            return seen(settings);
        });
        return settings;
    }
    // w is outer or lies inside it.
    static bool holds(const QWidget* outer, const QWidget* w) {
        return w != nullptr && (w == outer || outer->isAncestorOf(w));
    }
    // Tab or Shift+Tab in the window, as the window system delivers it.
    void tab(bool back) {
        mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
        QTest::keyClick(mainWindow()->windowHandle(), Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
    }
};

// 修改密码 on 设置详情 over a form: the change succeeds, and the window ends
// where a change from the settings tab ends, at the login screen with
// nothing presented over it and the session ended.
TEST_P(OverAForm, APasswordChangeFromTheMenuEndsSignedOutAtTheLoginScreen) {
    ASSERT_TRUE(sign_in());
    QPointer<plat::Screen> form = openForm();
    ASSERT_NE(form, nullptr);
    QVSettingViewController* settings = openSettingsDetail();
    ASSERT_NE(settings, nullptr);
    auto* rows = settings->findChild<QListWidget*>("settingListArr");
    ASSERT_NE(rows, nullptr);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->item(0)).center());  // 修改密码
    QWidget* change = nullptr;
    ASSERT_TRUE(wait_until([&] {
        change = topScreen();
        return change != nullptr && change->objectName() == "QVPasswordModidyController" &&
               seen(change);
    }));
    for (const auto& [field, typed] :
         {std::pair{"textOldPassword", "secret"}, std::pair{"textNewPassword", "secret2"},
          std::pair{"textConfirmPassword", "secret2"}}) {
        auto* e = change->findChild<QLineEdit*>(field);
        ASSERT_TRUE(click_in_window(e));
        QTest::keyClicks(e, typed);
    }
    ASSERT_TRUE(clickIn(change, "btnModify"));
    EXPECT_TRUE(wait_for_toast("修改成功，请重新登录", 60000));
    EXPECT_TRUE(wait_until([&] {
        return rootNav()->top() == rootNav()->root() && seen(rootNav()->root()) &&
               plat::topmost_presented(rootNav()) == nullptr && form.isNull();
    }));
    EXPECT_EQ(rootNav()->top()->objectName().toStdString(), "QVLoginView");
    EXPECT_FALSE(delegate().session().signedIn());
}

// A presented screen holds the keys. Over the add form Tab and Shift+Tab go
// round its fields and never onto the list, the tab bar or the tree under
// it. With 设置详情 over the record search form, Space and the arrows
// change nothing of the form (its 定时录像 keeps its state, no search runs);
// back on the form, the focus is where the user left it.
TEST_P(OverAForm, KeysActOnlyOnWhatIsPresented) {
    ASSERT_TRUE(sign_in());
    QPointer<plat::Screen> form = openForm();
    ASSERT_NE(form, nullptr);
    plat::Screen* presented = plat::topmost_presented(rootNav());
    ASSERT_NE(presented, nullptr);
    plat::Screen* list = rootNav()->top();
    const int selectedTab = tabs()->selectedIndex();
    const auto insidePresented = [&] { return holds(presented, QApplication::focusWidget()); };
    if (GetParam() == Under::AddForm) {
        QSet<QString> visited;
        for (const bool back : {false, true})
            for (int i = 0; i < 12; ++i) {
                tab(back);
                ASSERT_TRUE(insidePresented())
                    << QApplication::focusWidget()->objectName().toStdString();
                visited.insert(QApplication::focusWidget()->objectName());
            }
        for (const auto& [field, typed] : k_typed) EXPECT_TRUE(visited.contains(field)) << field;
    } else {
        auto* timed = form->findChild<QAbstractButton*>("timerButton");
        ASSERT_TRUE(click_in_window(timed));  // the focus stays on it
        const bool checked = timed->isChecked();
        ASSERT_TRUE(timed->hasFocus());
        QVSettingViewController* settings = openSettingsDetail();
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(holds(settings, QApplication::focusWidget()));
        for (const Qt::Key k :
             {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Space})
            press(k);
        QCoreApplication::processEvents();
        EXPECT_EQ(timed->isChecked(), checked);
        EXPECT_EQ(topScreen(), settings);
        ASSERT_TRUE(clickIn(settings, "btnBack"));  // 返回
        EXPECT_TRUE(wait_until([&] { return seen(form) && timed->hasFocus(); }));
        EXPECT_EQ(timed->isChecked(), checked);
    }
    EXPECT_EQ(rootNav()->top(), list);  // nothing pushed under the form
    EXPECT_EQ(tabs()->selectedIndex(), selectedTab);
    EXPECT_EQ(shown<QWidget>("action_sheet"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, OverAForm, ::testing::Values(Under::AddForm, Under::RecordSearch),
                         under_name);

}  // namespace
}  // namespace qv::app
