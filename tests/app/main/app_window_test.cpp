// The whole application in its window against the simulated peers of
// scripts/run, driven as a user drives it: alarm alerts arrive through the
// notification socket and show where the user is (whole, however long their
// text; never without a text or with receiving switched off in the
// settings), the login screen leads to the cameras of the local network,
// and the arrow keys switch the live view's camera, except while its
// picture is zoomed, its patrol capture is open or its network alert is up;
// the live picture zooms about the pointer, as far as the wheel turned or a
// pinch spread, and a drag moves the enlarged picture as far as the pointer
// went, never past its edges and never as a touch that steers the camera; a
// camera that goes away is told in one alert at a time and its return ends
// the tale; a live view brought back from a screen of the menu goes on with
// its stream and draws no picture decoded without its key frame. A screen
// presented over the window, an alert and a busy shade hold the keys, the
// keys go where the user looks on the account screens, and a password
// change made from the menu over a form ends at the login screen. A local
// recording is deleted only once the user has answered the question 删除
// asks. Nothing the application sets itself is set here.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QEventPoint>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QProcess>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <memory>
#include <vector>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/platform/dialogs.h"
#include "app/platform/registry.h"
#include "app/platform/rgb_picture_view.h"
#include "app/platform/yuv_gl_view.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/common/QVAlertView.h"
#include "app/shell/settings/QVSettingViewController.h"
#include "tests/support/decoder_reports.h"
#include "tests/app/support/whole_text.h"
#include "tests/app/support/window_forms.h"

namespace qv::app {
namespace {

constexpr char k_alarm[] =
    R"({"aps":{"alert":{"loc-key":"移动侦测报警 Front door"}},"channel":0,"sn":"QVDEMO0000001"})";
constexpr char k_alarm_text[] = "移动侦测报警 Front door";
// The index of the tab that carries the unread mark.
constexpr int k_settings_tab = 1;

// A point of the picture stays under the pointer as it zooms if it is shown
// this near it, as a share of the shown area's width and height.
constexpr double k_kept_under_pointer = 0.03;
// Geometry read back from a drawn picture is this exact, in pixels: its
// edges are scaled from the camera's pixels.
constexpr double k_edge_pixels = 2.0;
// One notch of the wheel, in eighths of a degree, and how much it enlarges
// the picture (a notch back makes it as much smaller).
constexpr int k_notch = 120;
constexpr double k_notch_scale = 1.25;
// A turn of the wheel or a pinch ends this near the scale the whole of it
// asks for, as a share of that scale: the picture is read back from what
// was drawn, to its pixels.
constexpr double k_turned_scale = 0.03;
// Darker than this, in every colour, is the black around the picture.
constexpr int k_black_level = 16;
// Rows and columns of the drawn picture read to find its edges: the
// camera's pattern has dark spots, never along a whole row.
constexpr int k_edge_probes = 8;
// Pictures drawn after a return to the live view before it counts as
// settled: four seconds of the camera's, some eight of its groups of
// pictures. A view that opened the camera once more on return decoded the
// second stream within a second of it.
constexpr int k_pictures_after_return = 100;

enum class pointer { mouse, finger };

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

    // Ctrl and a turn of the wheel at a point of the window, in eighths of
    // a degree (k_notch a notch; more than 0 away from the user), as the
    // window system hands it to the window: to whatever lies under the
    // pointer.
    void turn_wheel_at(QPoint at, int angle) {
        QWheelEvent wheel(at, mainWindow()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(mainWindow()->windowHandle(), &wheel);
    }
    // One notch of it (in: away from the user).
    void zoom_at(QPoint at, bool in) { turn_wheel_at(at, in ? k_notch : -k_notch); }
    // A touchpad's pinch at a point of the window, in steps, each the
    // change of the scale it asks for (0.1: a tenth larger), begun and
    // ended as the window system hands it to the window.
    void pinch_at(QPoint at, const std::vector<double>& steps) {
        if (!touchpad_)
            touchpad_.reset(QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad));
        const QPointF global = mainWindow()->mapToGlobal(QPointF(at));
        auto send = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent gesture(type, touchpad_.get(), 2, at, at, global, value, {});
            QCoreApplication::sendEvent(mainWindow()->windowHandle(), &gesture);
        };
        send(Qt::BeginNativeGesture, 0);
        for (double step : steps) send(Qt::ZoomNativeGesture, step);
        send(Qt::EndNativeGesture, 0);
    }
    std::unique_ptr<QPointingDevice> touchpad_;
    // The same over the middle of the picture's area.
    void zoom(bool in) { zoom_at(picture_area().center(), in); }

    // Where the player shows its picture in the window: the area of its
    // scroll view.
    QRect picture_area() const {
        QWidget* area = player()->findChild<QScrollArea*>("myscrollView")->viewport();
        return QRect(area->mapTo(mainWindow(), QPoint()), area->size());
    }
    // A point of that area, by its share of the area's width and height.
    QPoint in_picture_area(QPointF share) const {
        const QRect area = picture_area();
        return area.topLeft() +
               QPoint(qRound(share.x() * area.width()), qRound(share.y() * area.height()));
    }
    // Where the picture lies in the window, enlarged or not, read from what
    // the drawing view draws (with OpenGL or without): its part that is not
    // black, at the place the view has in the window.
    QRectF picture_in_window() const {
        auto* view = player()->paintView();
        QImage drawn;
        if (auto* gl = view->findChild<plat::YuvGlView*>())
            drawn = gl->grabFramebuffer();
        else if (auto* rgb = view->findChild<plat::RgbPictureView*>())
            drawn = rgb->grab().toImage();
        int left = drawn.width(), right = -1, top = drawn.height(), bottom = -1;
        auto lit = [&](int x, int y) {
            const QRgb c = drawn.pixel(x, y);
            return std::max({qRed(c), qGreen(c), qBlue(c)}) > k_black_level;
        };
        for (int i = 1; i < k_edge_probes; ++i) {
            const int y = drawn.height() * i / k_edge_probes;
            for (int x = 0; x < drawn.width(); ++x)
                if (lit(x, y)) left = std::min(left, x), right = std::max(right, x);
            const int x = drawn.width() * i / k_edge_probes;
            for (int y = 0; y < drawn.height(); ++y)
                if (lit(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
        }
        if (right < left || bottom < top) return {};
        // The drawing fills the view, in the view's pixels or the screen's.
        const double ratio = drawn.width() / static_cast<double>(view->width());
        const QRectF in_view(left / ratio, top / ratio, (right + 1 - left) / ratio,
                             (bottom + 1 - top) / ratio);
        return in_view.translated(view->mapTo(mainWindow(), QPoint()));
    }
    // The point of the picture shown at a point of the window, as a share
    // of the picture's width and height.
    QPointF picture_point_at(QPoint at) const {
        const QRectF p = picture_in_window();
        return {(at.x() - p.x()) / p.width(), (at.y() - p.y()) / p.height()};
    }
    // Where a point of the picture (as such a share) is shown now.
    QPointF where_shown(QPointF point) const {
        const QRectF p = picture_in_window();
        return p.topLeft() + QPointF(point.x() * p.width(), point.y() * p.height());
    }
    // The area shows as much picture as it can: along a side where the
    // picture is longer than the area it covers the area, along the others
    // it lies whole within it. False with a reason on the first side that
    // shows black beyond the picture's edge, or cuts off a picture that
    // would fit.
    ::testing::AssertionResult shows_all_it_can() const {
        const QRectF p = picture_in_window();
        const QRectF a = picture_area();
        const struct {
            const char* side;
            double p_from, p_to, a_from, a_to;
        } sides[] = {{"across", p.left(), p.right(), a.left(), a.right()},
                     {"down", p.top(), p.bottom(), a.top(), a.bottom()}};
        for (const auto& s : sides) {
            const bool longer = s.p_to - s.p_from > s.a_to - s.a_from;
            const bool ok =
                longer ? s.p_from <= s.a_from + k_edge_pixels && s.p_to >= s.a_to - k_edge_pixels
                       : s.p_from >= s.a_from - k_edge_pixels && s.p_to <= s.a_to + k_edge_pixels;
            if (!ok)
                return ::testing::AssertionFailure()
                       << s.side << ": the picture spans " << s.p_from << ".." << s.p_to
                       << ", the area " << s.a_from << ".." << s.a_to;
        }
        return ::testing::AssertionSuccess();
    }

    // A drag over the picture from a point of the window by some pixels, in
    // a few steps, with the left button or one finger, as the window system
    // hands it to the window.
    void drag(QPoint from, QPoint by, pointer with) {
        constexpr int k_steps = 4;
        QWindow* window = mainWindow()->windowHandle();
        if (with == pointer::mouse) {
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            for (int i = 1; i <= k_steps; ++i) QTest::mouseMove(window, from + by * i / k_steps);
            QTest::mouseRelease(window, Qt::LeftButton, {}, from + by);
        } else {
            if (!finger_) finger_.reset(QTest::createTouchDevice());
            QTest::touchEvent(window, finger_.get()).press(0, from, window);
            for (int i = 1; i <= k_steps; ++i)
                QTest::touchEvent(window, finger_.get()).move(0, from + by * i / k_steps, window);
            QTest::touchEvent(window, finger_.get()).release(0, from + by, window);
        }
        QCoreApplication::processEvents();
    }
    // The same, a step at a time, through points of the window that need
    // not be whole pixels, as a screen scaled by 1.5 or a touch screen
    // gives them: pressed at a whole pixel, moved, and let go at a whole
    // pixel.
    void press_at(QPoint at, pointer with) {
        QWindow* window = mainWindow()->windowHandle();
        if (with == pointer::mouse) {
            QTest::mousePress(window, Qt::LeftButton, {}, at);
        } else {
            if (!finger_) finger_.reset(QTest::createTouchDevice());
            QTest::touchEvent(window, finger_.get()).press(0, at, window);
        }
    }
    void move_to(QPointF at, pointer with) {
        QWindow* window = mainWindow()->windowHandle();
        const QPointF global = window->mapToGlobal(at);
        if (with == pointer::mouse)
            qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove,
                                {}, ++QTest::lastMouseTimestamp);
        else
            qt_handleTouchEvent(window, finger_.get(),
                                {QEventPoint(0, QEventPoint::State::Updated, at, global)});
        QCoreApplication::processEvents();
    }
    void release_at(QPoint at, pointer with) {
        QWindow* window = mainWindow()->windowHandle();
        if (with == pointer::mouse)
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        else
            QTest::touchEvent(window, finger_.get()).release(0, at, window);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QPointingDevice> finger_;

    // The pan-tilt-zoom commands the door's camera has received; -1 when
    // the stage does not say.
    int door_ptz_commands() {
        const std::optional<QString> n = ask_stage("ptz Door");
        bool number = false;
        const int commands = n ? n->toInt(&number) : -1;
        return number ? commands : -1;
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

// Ctrl and the wheel zoom about the pointer: the point of the picture under
// it stays there, while the enlarged picture is still shorter than the area
// and once it covers it; zoomed out, the picture is whole and centred again.
TEST_F(AppWindowTest, CtrlAndTheWheelZoomAboutThePointOfThePictureUnderThePointer) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());
    const QRectF whole = picture_in_window();
    ASSERT_FALSE(whole.isEmpty());
    const struct {
        const char* what;
        QPointF at;  // share of the picture's area
        bool in;
        int notches;
    } steps[] = {
        {"in, right of and below the middle", {0.7, 0.6}, true, 1},
        {"out there, to the whole picture", {0.7, 0.6}, false, 1},
        {"in at the middle, until the picture covers the area", {0.5, 0.5}, true, 4},
        {"in, right of and below the middle of the covered area", {0.65, 0.6}, true, 1},
        {"out there", {0.65, 0.6}, false, 1},
        {"out at the middle, to the whole picture", {0.5, 0.5}, false, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QPoint at = in_picture_area(step.at);
        for (int notch = 0; notch < step.notches; ++notch) {
            const QPointF point = picture_point_at(at);
            ASSERT_TRUE(point.x() > 0 && point.x() < 1 && point.y() > 0 && point.y() < 1)
                << "the pointer is off the picture";
            const double scale = player()->zoomScale();
            zoom_at(at, step.in);
            ASSERT_NE(player()->zoomScale(), scale);
            if (player()->zoomScale() == 1.0) {
                const QRectF now = picture_in_window();
                EXPECT_EQ(now, whole)
                    << "whole at " << whole.x() << "," << whole.y() << " " << whole.width() << "x"
                    << whole.height() << ", now at " << now.x() << "," << now.y() << " "
                    << now.width() << "x" << now.height();
                continue;
            }
            const QPointF shown = where_shown(point);
            const QRect area = picture_area();
            EXPECT_LE(std::abs(shown.x() - at.x()), k_kept_under_pointer * area.width())
                << "notch " << notch << ": shown at " << shown.x() << "," << shown.y()
                << ", the pointer at " << at.x() << "," << at.y();
            EXPECT_LE(std::abs(shown.y() - at.y()), k_kept_under_pointer * area.height())
                << "notch " << notch << ": shown at " << shown.x() << "," << shown.y()
                << ", the pointer at " << at.x() << "," << at.y();
            EXPECT_TRUE(shows_all_it_can()) << "notch " << notch;
        }
        if (step.in && step.at == QPointF(0.5, 0.5)) {
            // What follows zooms where the picture covers the area.
            const QRectF p = picture_in_window();
            ASSERT_TRUE(p.contains(QRectF(picture_area())));
        }
    }
    EXPECT_EQ(player()->zoomScale(), 1.0);
}

// The wheel zooms by as far as it turned, whether in whole notches or in
// the fine steps of a touchpad or a free-running wheel, which add up to
// the same; a touchpad's pinch zooms by as much as it spread. Either keeps
// the point of the picture under the pointer where it is, and turned back
// far enough the picture is whole and centred again.
TEST_F(AppWindowTest, TheWheelZoomsByHowFarItTurnedAndAPinchByHowFarItSpread) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());
    const QRectF whole = picture_in_window();
    ASSERT_FALSE(whole.isEmpty());
    const std::vector<int> eighths_in(8, k_notch / 8);
    std::vector<int> in_then_out = {k_notch, k_notch};
    in_then_out.insert(in_then_out.end(), 8, -k_notch / 8);
    const struct {
        const char* what;
        QPointF at;                 // share of the picture's area
        std::vector<int> turns;     // the wheel's steps, or
        std::vector<double> pinch;  // the pinch's
        bool whole = false;         // it ends whole and centred
    } turns[] = {
        // While the enlarged picture is shorter than the area along its
        // height it stays whole in sight there, rather than about the
        // pointer: until it covers the area, the pointer keeps to the
        // middle of the height.
        {"eight eighths of a notch in, from the whole picture", {0.7, 0.5}, eighths_in, {}},
        {"one notch in", {0.7, 0.5}, {k_notch}, {}},
        {"two halves of a notch in", {0.3, 0.5}, {k_notch / 2, k_notch / 2}, {}},
        {"two notches in, then one out in eighths", {0.65, 0.6}, in_then_out, {}},
        {"a pinch spread", {0.35, 0.4}, {}, {0.1, 0.1, 0.05}},
        {"the pinch closed, past the whole picture", {0.35, 0.4}, {}, std::vector(6, -0.2), true},
        {"two notches in at the middle", {0.5, 0.5}, {k_notch, k_notch}, {}},
        {"out in eighths, past the whole picture",
         {0.5, 0.5},
         std::vector<int>(24, -k_notch / 8),
         {},
         true},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.what);
        const QPoint at = in_picture_area(t.at);
        const QPointF point = picture_point_at(at);
        ASSERT_TRUE(point.x() > 0 && point.x() < 1 && point.y() > 0 && point.y() < 1)
            << "the pointer is off the picture";
        double wanted = player()->zoomScale();
        for (int angle : t.turns) {
            turn_wheel_at(at, angle);
            wanted *= std::pow(k_notch_scale, angle / static_cast<double>(k_notch));
        }
        if (!t.pinch.empty()) pinch_at(at, t.pinch);
        for (double step : t.pinch) wanted *= 1 + step;
        QCoreApplication::processEvents();
        const QRectF now = picture_in_window();
        if (t.whole) {
            EXPECT_EQ(player()->zoomScale(), 1.0);
            EXPECT_EQ(now, whole) << "whole at " << whole.x() << "," << whole.y() << " "
                                  << whole.width() << "x" << whole.height() << ", now at "
                                  << now.x() << "," << now.y() << " " << now.width() << "x"
                                  << now.height();
            continue;
        }
        const double drawn = now.width() / whole.width();
        EXPECT_LE(std::abs(drawn / wanted - 1), k_turned_scale)
            << "drawn at " << drawn << " times, zoomed to " << player()->zoomScale()
            << ", the turn asks for " << wanted;
        const QPointF shown = where_shown(point);
        const QRect area = picture_area();
        EXPECT_LE(std::abs(shown.x() - at.x()), k_kept_under_pointer * area.width())
            << "shown at " << shown.x() << "," << shown.y() << ", the pointer at " << at.x() << ","
            << at.y();
        EXPECT_LE(std::abs(shown.y() - at.y()), k_kept_under_pointer * area.height())
            << "shown at " << shown.x() << "," << shown.y() << ", the pointer at " << at.x() << ","
            << at.y();
        EXPECT_TRUE(shows_all_it_can());
    }
}

// A drag moves the enlarged picture with the pointer or the finger, as far
// as the picture's edges; the whole picture stays where it is, and a press
// that moved over it ends as the touch of the grid it always was. A drag of
// the enlarged picture is no touch: its end neither steers the camera nor
// shows or hides the bars, which a click on the picture still does.
TEST_F(AppWindowTest, ADragMovesTheZoomedPictureWithinItsEdgesAndIsNoTouch) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());
    ASSERT_EQ(door_ptz_commands(), 0);
    enum class goes { nowhere, all_the_way, to_its_edge };
    const struct {
        const char* what;
        int notches_in;  // at the middle, before the drag
        QPointF from;    // share of the picture's area
        QPoint by;       // each time
        int times;
        pointer with;
        goes moves;
        int steers = 0;  // pan-tilt-zoom commands its end sends
    } drags[] = {
        // At the whole picture, in the grid's left cell, where a touch steers
        // left.
        {"whole, down", 0, {0.3, 0.45}, {0, 60}, 1, pointer::mouse, goes::nowhere, 1},
        {"enlarged, left", 4, {0.6, 0.5}, {-120, 0}, 1, pointer::mouse, goes::all_the_way},
        {"up, past the bottom edge",
         0,
         {0.5, 0.6},
         {0, -120},
         1,
         pointer::mouse,
         goes::to_its_edge},
        {"right, with a finger", 0, {0.4, 0.5}, {120, 0}, 1, pointer::finger, goes::all_the_way},
        {"right, past the left edge",
         0,
         {0.3, 0.5},
         {240, 0},
         3,
         pointer::mouse,
         goes::to_its_edge},
        {"left, with a finger, past the right edge",
         0,
         {0.7, 0.5},
         {-240, 0},
         4,
         pointer::finger,
         goes::to_its_edge},
    };
    int commands = 0;
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        for (int i = 0; i < d.notches_in; ++i) zoom(true);
        const QRectF before = picture_in_window();
        for (int i = 0; i < d.times; ++i) drag(in_picture_area(d.from), d.by, d.with);
        const QRectF after = picture_in_window();
        const QPointF moved = after.topLeft() - before.topLeft();
        const QPointF wanted = d.by * d.times;
        EXPECT_EQ(after.size(), before.size());
        switch (d.moves) {
            case goes::nowhere:
                EXPECT_LE(moved.manhattanLength(), k_edge_pixels) << moved.x() << "," << moved.y();
                break;
            case goes::all_the_way:
                EXPECT_LE((moved - wanted).manhattanLength(), k_edge_pixels)
                    << moved.x() << "," << moved.y();
                break;
            case goes::to_its_edge: {
                // Part of the way, and then the edge it was dragged away
                // from lies on the area's.
                EXPECT_GT(QPointF::dotProduct(moved, wanted), 0.0);
                EXPECT_LT(moved.manhattanLength(), wanted.manhattanLength());
                const QRectF area = picture_area();
                const double edge = wanted.x() > 0   ? after.left() - area.left()
                                    : wanted.x() < 0 ? after.right() - area.right()
                                    : wanted.y() < 0 ? after.bottom() - area.bottom()
                                                     : after.top() - area.top();
                EXPECT_LE(std::abs(edge), k_edge_pixels) << moved.x() << "," << moved.y();
                break;
            }
        }
        EXPECT_TRUE(shows_all_it_can());
        EXPECT_NE(shown<QWidget>("menuViewUp"), nullptr) << "the bars were hidden";
        commands += d.steers;
        if (d.steers > 0) {
            ASSERT_TRUE(wait_until([&] { return door_ptz_commands() >= commands; }))
                << "commands " << door_ptz_commands();
        }
    }

    // Whole again, a click where the first drag began steers the camera
    // left, once more: no drag of the enlarged picture sent a command.
    for (int i = 0; i < 4; ++i) zoom(false);
    ASSERT_EQ(player()->zoomScale(), 1.0);
    QTest::mouseClick(mainWindow()->windowHandle(), Qt::LeftButton, {},
                      in_picture_area(drags[0].from));
    ASSERT_TRUE(wait_until([&] { return door_ptz_commands() >= commands + 1; }));
    EXPECT_EQ(door_ptz_commands(), commands + 1);
    // And a click in the middle still hides the bars.
    QTest::mouseClick(mainWindow()->windowHandle(), Qt::LeftButton, {},
                      in_picture_area({0.5, 0.5}));
    EXPECT_EQ(shown<QWidget>("menuViewUp"), nullptr);
}

// A drag moves the enlarged picture exactly as far as the pointer or the
// finger went, however finely its way was divided: where its positions
// have fractions of a pixel, the picture neither runs ahead of it nor lags
// behind, and brought back to where the press began it finds the picture
// where it was.
TEST_F(AppWindowTest, ADragInFractionsOfAPixelMovesThePictureAsFarAsThePointerWent) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());
    for (int i = 0; i < 4; ++i) zoom(true);
    const struct {
        const char* what;
        pointer with;
        QPointF by;       // to the far end
        double out_step;  // pixels a step on the way out
        double back_step;
    } drags[] = {
        // Widgets may be handed the mouse's positions rounded to whole
        // pixels; a finger's keep their fractions.
        {"left and back, in half pixels", pointer::mouse, {-120, 0}, 0.5, 0.5},
        {"right with a finger in half pixels, back in one and a half",
         pointer::finger,
         {120, 0},
         0.5,
         1.5},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        const QPoint from = in_picture_area({0.5, 0.5});
        const QRectF before = picture_in_window();
        press_at(from, d.with);
        const int out_steps = qRound(d.by.manhattanLength() / d.out_step);
        for (int i = 1; i <= out_steps; ++i) move_to(from + d.by * i / out_steps, d.with);
        const QPointF far = picture_in_window().topLeft() - before.topLeft();
        EXPECT_LE((far - d.by).manhattanLength(), k_edge_pixels)
            << "at the far end moved " << far.x() << "," << far.y();
        const int back_steps = qRound(d.by.manhattanLength() / d.back_step);
        for (int i = 1; i <= back_steps; ++i) move_to(from + d.by - d.by * i / back_steps, d.with);
        release_at(from, d.with);
        const QPointF back = picture_in_window().topLeft() - before.topLeft();
        EXPECT_LE(back.manhattanLength(), k_edge_pixels)
            << "back at the press, moved " << back.x() << "," << back.y();
        EXPECT_TRUE(shows_all_it_can());
    }
}

// The live view left for a screen of the menu (巡店, 客流统计) and brought
// back with 返回 goes on with the stream it had: the first picture drawn on
// return and every one after it is decoded whole, from its group's key
// frame on, as the decoder itself tells. (Opening the camera once more on
// return fed a second stream into the same decoder, each picture decoded
// against the other stream's.)
TEST_F(AppWindowTest, ALiveViewBroughtBackFromAMenuScreenDrawsOnlyWholePictures) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());
    player::PaintingView* view = player()->paintView();
    const qv::test::DecoderReports reports;
    const struct {
        const char* action;
        const char* screen;
    } screens[] = {{"action_shop_patrol", "QVShopRoundController"},
                   {"action_pedestrian_counting", "QVPedestrianCountingController"}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.action);
        ASSERT_TRUE(choose(s.action));
        ASSERT_TRUE(onTop(s.screen));
        ASSERT_TRUE(clickIn(rootNav(), "nav_back"));  // 返回
        ASSERT_TRUE(onTop("player_screen"));
        const int back_at = view->pictures();
        ASSERT_TRUE(wait_until([&] { return view->pictures() > back_at; }));
        EXPECT_TRUE(reports.lines().empty()) << "before the first picture on return:\n"
                                             << reports.text();
        ASSERT_TRUE(
            wait_until([&] { return view->pictures() >= back_at + k_pictures_after_return; }));
        EXPECT_TRUE(reports.lines().empty()) << reports.text();
        EXPECT_TRUE(player()->title().startsWith("Door"));
    }
}

// The recorder fails for real (its process ends) while the user goes to it:
// each failure is told, yet one "网络异常!" alert at most is up; 重新连接
// while it is still down tells it again, and once the recorder is back it
// shows the recorder's picture with no alert left. (The arrows cannot leave
// the failed camera while its alert is up: the alert holds the keys.)
TEST_F(AppWindowTest, AFailingCameraShowsOneNetworkAlertUntilItIsBack) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(tell_stage("down NVR"));
    ASSERT_TRUE(open_door());

    // To the recorder's first channel: the login fails, is tried once more
    // and the alert says so.
    press(Qt::Key_Right);
    ASSERT_TRUE(wait_until(
        [&] { return network_alerts() == 1 && player()->title().startsWith("Back"); }, 60000));
    // Again, which fails the same way.
    QPointer<QVAlertView> first = find<QVAlertView>("QVAlertView");
    ASSERT_TRUE(click_in_window(first->btnOk()));  // 重新连接
    ASSERT_TRUE(wait_until(
        [&] {
            return (first.isNull() || !first->isVisible()) && network_alerts() == 1 &&
                   player()->title().startsWith("Back") && shown<QWidget>("coverView") == nullptr;
        },
        60000));
    ASSERT_TRUE(tell_stage("up NVR"));
    const int before = pictures();
    ASSERT_TRUE(click_in_window(shown<QVAlertView>("QVAlertView")->btnOk()));
    EXPECT_TRUE(shows("Back", before));
    EXPECT_TRUE(wait_until([&] { return network_alerts() == 0; }));
    EXPECT_LE(most_network_alerts_, 1);
}

// The "网络异常!" alert over the live player holds the keys typed at the
// window: the arrow does not switch the camera under it, Tab and Shift+Tab go
// round its two buttons only, and once it is answered the focus is back
// where it was before the alert came.
TEST_F(AppWindowTest, TheNetworkAlertOverThePlayerHoldsTheKeysUntilItIsAnswered) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(tell_stage("down Door"));
    ASSERT_TRUE(click_row("商店"));
    ASSERT_TRUE(wait_until([&] { return row_named("Door") != nullptr; }));
    ASSERT_TRUE(click_row("Door"));
    QPointer<QWidget> before;
    ASSERT_TRUE(wait_until(
        [&] {
            if (network_alerts() == 0) before = mainWindow()->focusWidget();
            return network_alerts() == 1 && player()->title().startsWith("Door");
        },
        60000));
    const auto onAlert = [&](const char* button) {
        QWidget* f = QApplication::focusWidget();
        return f != nullptr && f->objectName() == button && f->parentWidget() != nullptr &&
               f->parentWidget()->objectName() == "QVAlertView";
    };
    const struct {
        const char* keys;
        const char* focus;  // the alert's button it ends on
    } steps[] = {
        {"Right Tab", "btnOk"},        // 重新连接
        {"Tab", "btnCancel"},          // 取消
        {"Tab", "btnOk"},              // round to the first
        {"shift+Tab", "btnCancel"},    // and back round to the last
        {"Right shift+Tab", "btnOk"},  // the arrow again, from 取消
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        type_keys(QString::fromLatin1(step.keys).split(' '));
        EXPECT_TRUE(wait_until([&] { return onAlert(step.focus); })) << focus_name();
        // The keys before came first: an arrow that reached the player
        // would have switched to the next camera by now.
        EXPECT_TRUE(player()->title().startsWith("Door")) << player()->title().toStdString();
        EXPECT_EQ(shown<QWidget>("coverView"), nullptr);
    }
    EXPECT_EQ(network_alerts(), 1);

    // 重新连接, pressed with the keyboard, once the camera is back.
    ASSERT_TRUE(tell_stage("up Door"));
    type_keys({"space"});
    EXPECT_TRUE(shows("Door"));
    EXPECT_TRUE(wait_until([&] {
        return network_alerts() == 0 && before && QApplication::focusWidget() == before;
    })) << focus_name();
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

// A recording the live player made, on the record screens' local list:
// 删除 only asks "是否删除该录像?". The question holds the keys (a Space
// answers nothing), and once it is answered the keys are back on the list;
// 取消 keeps the recording, its row and the selection, 确定 deletes the file
// and the row.
TEST_F(AppWindowTest, ALocalRecordingIsDeletedOnlyWhenTheUserConfirms) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(open_door());
    ASSERT_TRUE(wait_until([&] { return click("btnRecord"); }));
    ASSERT_TRUE(wait_until([&] { return recording(); }));
    ASSERT_TRUE(click("btnRecord"));
    ASSERT_TRUE(wait_until([&] { return !recording(); }));
    const QDir videos(delegate().localVideoPath());
    const QStringList made = videos.entryList({"*.qvv"}, QDir::Files);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    const QString name = made.first();
    ASSERT_TRUE(click("btnGoBack"));
    ASSERT_TRUE(wait_until([&] { return rootNav()->top() == tabs() && tabs()->isVisible(); }));

    ASSERT_TRUE(choose("action_records"));
    ASSERT_TRUE(onTop("QVRecordListViewController"));
    // The player's drawing made the window anew; without a window manager
    // nothing gives it the keys back, as the user's first click would.
    mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    constexpr char k_local_rows[] = "localRecordTableView";
    auto* rows = shown<QListWidget>(k_local_rows);
    ASSERT_NE(rows, nullptr);
    // The rows the list shows, for the messages.
    const auto listed = [&] { return rowTexts(k_local_rows).join(' ').toStdString(); };
    ASSERT_EQ(listed(), name.toStdString());
    const auto question = [&] {
        auto* d = shown<plat::Dialog>("alert");
        return d != nullptr && text("alert_message") == "是否删除该录像?" ? d : nullptr;
    };
    const struct {
        const char* answer;
        int button;
        bool kept;
    } answers[] = {{"取消", 0, true}, {"确定", 1, false}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        ASSERT_TRUE(clickRow(k_local_rows, name));
        ASSERT_TRUE(rows->hasFocus()) << focus_name();
        // The click only asks, and a Space then answers nothing: the Tab
        // typed after it reaching a button of the question shows the Space
        // was handled first.
        ASSERT_TRUE(click_in_window(shown<QWidget>("btnDeleteLocal")));
        EXPECT_TRUE(videos.exists(name));
        EXPECT_EQ(listed(), name.toStdString());
        ASSERT_TRUE(wait_until([&] { return question() != nullptr; }));
        EXPECT_EQ(text("alert_button_0"), "取消");
        EXPECT_EQ(text("alert_button_1"), "确定");
        type_keys({"space", "Tab"});
        ASSERT_TRUE(wait_until([&] {
            QWidget* f = QApplication::focusWidget();
            return question() != nullptr && qobject_cast<QAbstractButton*>(f) != nullptr &&
                   question()->isAncestorOf(f);
        })) << focus_name();
        EXPECT_TRUE(videos.exists(name));
        EXPECT_EQ(listed(), name.toStdString());

        ASSERT_TRUE(click_in_window(shown<QWidget>(QString("alert_button_%1").arg(a.button))));
        ASSERT_TRUE(wait_until([&] { return question() == nullptr; }));
        EXPECT_TRUE(wait_until([&] { return rows->hasFocus(); })) << focus_name();
        EXPECT_EQ(videos.exists(name), a.kept);
        EXPECT_EQ(listed(), a.kept ? name.toStdString() : "");
        if (a.kept) {
            EXPECT_TRUE(rows->currentRow() == 0 && rows->currentItem()->isSelected());
        }
    }
    EXPECT_EQ(topScreen()->objectName(), "QVRecordListViewController");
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

// The keys are where the user looks on the account screens, as typed at the
// window through the X server: 修改密码 pushed from 设置 takes them on its
// first field, not on its 返回, so a Space leaves it open; after 注销 what
// the user types reaches a field of the login screen; and one Tab from
// 用户名 reaches 密码.
TEST_F(AppWindowTest, TheKeysGoWhereTheUserLooksOnTheAccountScreens) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(click_tab(k_settings_tab));
    auto* rows = shown<QListWidget>("settingListTableView");
    ASSERT_NE(rows, nullptr);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->item(0)).center());  // 修改密码
    ASSERT_TRUE(onTop("QVPasswordModidyController"));
    plat::Screen* change = rootNav()->top();
    EXPECT_EQ(focus_name(), "textOldPassword");
    // Keys arrive in order: once the Tab after the Space has moved the
    // focus on, the Space has been handled.
    type_keys({"space", "Tab"});
    ASSERT_TRUE(wait_until([&] { return focus_name() == "textNewPassword"; })) << focus_name();
    EXPECT_EQ(rootNav()->top(), change);

    ASSERT_TRUE(clickIn(change, "btnBack"));  // 返回
    ASSERT_TRUE(wait_until([&] { return rootNav()->top() == tabs(); }));
    ASSERT_TRUE(sign_out());
    ASSERT_TRUE(wait_until([&] { return !delegate().shadeView()->isVisible(); }));
    type_keys({"x", "y"});
    EXPECT_TRUE(wait_until([&] {
        return text("login_user").endsWith("xy") || text("login_password").endsWith("xy");
    })) << focus_name();

    ASSERT_TRUE(click_in_window(shown("login_user")));
    type_keys({"Tab", "p", "w"});
    EXPECT_TRUE(wait_until([&] { return text("login_password").endsWith("pw"); })) << focus_name();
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
// it; an add that fails tells so in an alert whose Tab stops are its buttons
// only, and 继续添加 puts the focus back on 添加. With 设置详情 over either
// form (pushed into the add flow, or presented over the record search) the
// focus is on the screen, no control of it: Space and the arrows change
// nothing (the screen stays, the record search form's 定时录像 keeps its
// state, no search runs) and the first Tab goes to one of its controls.
// Back on the record search form the focus is where the user left it; back
// on the add form it is on the form.
TEST_P(OverAForm, KeysActOnlyOnWhatIsPresented) {
    ASSERT_TRUE(sign_in());
    QPointer<plat::Screen> form = openForm();
    ASSERT_NE(form, nullptr);
    plat::Screen* presented = plat::topmost_presented(rootNav());
    ASSERT_NE(presented, nullptr);
    plat::Screen* list = rootNav()->top();
    const int selectedTab = tabs()->selectedIndex();
    const auto insidePresented = [&] { return holds(presented, QApplication::focusWidget()); };
    // What the record search form's choices show, 定时录像 among them.
    const auto choices = [&] {
        QString shown;
        if (GetParam() == Under::RecordSearch)
            for (const char* name :
                 {"handleButton", "alarmButton", "timerButton", "nvsRecordButton"})
                shown += form->findChild<QAbstractButton*>(name)->isChecked() ? '1' : '0';
        return shown;
    };
    // The control the user left the form on.
    QAbstractButton* left = nullptr;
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

        // A key the platform refuses: the add fails.
        ASSERT_TRUE(type("textKey", "QVKEY99999"));
        auto* add = form->findChild<QAbstractButton*>("btnAddDev");
        ASSERT_TRUE(click_in_window(add));  // the focus goes to 添加
        plat::Dialog* failed = nullptr;
        ASSERT_TRUE(wait_until([&] {
            failed = shown<plat::Dialog>("alert");
            return failed != nullptr && text("alert_message") == "添加失败";
        }));
        for (int i = 0; i < 4; ++i) {
            tab(i % 2 == 1);
            QWidget* f = QApplication::focusWidget();
            EXPECT_TRUE(holds(failed, f) && qobject_cast<QAbstractButton*>(f) != nullptr)
                << "Tab stops on " << focus_name() << " ("
                << (f != nullptr ? f->metaObject()->className() : "") << ")";
        }
        ASSERT_TRUE(click_in_window(find<QAbstractButton>("alert_button_0")));  // 继续添加
        EXPECT_TRUE(wait_until([&] { return shown<plat::Dialog>("alert") == nullptr; }));
        EXPECT_TRUE(wait_until([&] { return add->hasFocus(); })) << focus_name();
        EXPECT_TRUE(seen(form));
        left = add;
    } else {
        left = form->findChild<QAbstractButton*>("timerButton");
        ASSERT_TRUE(click_in_window(left));  // the focus stays on it
        ASSERT_TRUE(left->hasFocus());
    }
    const QString chosen = choices();
    QVSettingViewController* settings = openSettingsDetail();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), settings) << focus_name();
    for (const Qt::Key k : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        press(k);
    QCoreApplication::processEvents();
    EXPECT_EQ(choices().toStdString(), chosen.toStdString());
    ASSERT_EQ(topScreen(), settings);
    tab(false);
    EXPECT_TRUE(holds(settings, QApplication::focusWidget()) &&
                QApplication::focusWidget() != settings)
        << focus_name();
    // 返回 shows the form as it was left, the keys on the same control.
    ASSERT_TRUE(clickIn(settings, "btnBack"));
    EXPECT_TRUE(wait_until([&] { return seen(form) && left->hasFocus(); })) << focus_name();
    EXPECT_EQ(choices().toStdString(), chosen.toStdString());
    EXPECT_EQ(rootNav()->top(), list);  // nothing pushed under the form
    EXPECT_EQ(tabs()->selectedIndex(), selectedTab);
    EXPECT_EQ(shown<QWidget>("action_sheet"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, OverAForm, ::testing::Values(Under::AddForm, Under::RecordSearch),
                         under_name);

}  // namespace
}  // namespace qv::app
