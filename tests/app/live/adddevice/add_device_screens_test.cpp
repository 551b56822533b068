// The add-device menu and adding by serial number under Xvfb.

#include <QLineEdit>
#include <QTest>
#include <atomic>

#include "app/live/adddevice/QVAddDevView.h"
#include "app/live/adddevice/QVAddDevbySN.h"
#include "app/live/adddevice/bind_flow.h"
#include "app/platform/background.h"
#include "tests/app/live/tree/tree_screen_support.h"

namespace {

using namespace qv::test;
using namespace std::chrono_literals;

// Holds the bind until released, answering id 77.
struct HeldBind {
    std::mutex m;
    std::condition_variable cv;
    bool held = true;
    void release() {
        {
            std::lock_guard l(m);
            held = false;
        }
        cv.notify_all();
    }
};

class AddBySnTest : public DeviceScreenFixture {
protected:
    QVAddDevbySN* open() { return show(new QVAddDevbySN); }
    void fill(const char* sn, const char* key, const char* name) {
        ASSERT_TRUE(type("textSN", sn));
        ASSERT_TRUE(type("textKey", key));
        ASSERT_TRUE(type("textName", name));
    }
    void SetUp() override {
        DeviceScreenFixture::SetUp();
        sdk_double().hooks.sdk_server_bind_device = [](sdk_server_handle, const char*, const char*,
                                                       int* id) {
            *id = 77;
            return 0;
        };
    }
};

TEST_F(AddBySnTest, InputMessagesInOrderAndNothingSent) {
    open();
    const struct {
        const char* sn;
        const char* key;
        const char* name;
        const char* message;
    } cases[] = {
        {"ABCDEFGHIJKL", "k", "n", "SN输入错误,长度为13的字母和数字组合"},
        {"ABCDEFGHIJKLMN", "k", "n", "SN输入错误,长度为13的字母和数字组合"},
        {"ABCDEFGHIJKLM", "", "", "请输入设备Key"},
        {"ABCDEFGHIJKLM", "key", " ", "请输入设备名称"},
    };
    for (const auto& c : cases) {
        fill(c.sn, c.key, c.name);
        ASSERT_TRUE(click("btnAddDev"));
        EXPECT_EQ(text("alarmLabel"), QString::fromUtf8(c.message)) << c.sn;
    }
    EXPECT_EQ(sdk_double().count("sdk_server_bind_device"), 0);
}

TEST_F(AddBySnTest, TrimmedInputIsBoundRenamedAndContinueKeepsTheTexts) {
    open();
    fill("  NEWCAMERA0001 ", "\tsecret ", " Door ");
    ASSERT_TRUE(click("btnAddDev"));
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    const auto bind = sdk_double().last("sdk_server_bind_device");
    ASSERT_TRUE(bind);
    EXPECT_EQ(bind->args.at(1), "NEWCAMERA0001");
    EXPECT_EQ(bind->args.at(2), "secret");
    const auto rename = sdk_double().last("sdk_server_rename_device");
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->args.at(1), "77");
    EXPECT_EQ(rename->args.at(2), "Door");
    EXPECT_EQ(text("alert_button_0"), "继续添加");
    EXPECT_EQ(text("alert_button_1"), "列表界面");
    ASSERT_TRUE(click("alert_button_0"));
    EXPECT_EQ(text("textSN"), "  NEWCAMERA0001 ");
    EXPECT_EQ(text("textName"), " Door ");
}

TEST_F(AddBySnTest, RefusedBindIsReportedAndNotRenamed) {
    open();
    sdk_double().hooks.sdk_server_bind_device = nullptr;
    sdk_double().set_result("sdk_server_bind_device", 0x70000D);
    fill("NEWCAMERA0001", "k", "n");
    ASSERT_TRUE(click("btnAddDev"));
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加失败"; }));
    EXPECT_EQ(sdk_double().count("sdk_server_rename_device"), 0);
}

// The platform's side of the add: binds on the session it lost are refused
// (and so is the question whether that session lives), the others bind
// camera 78; the bind of that number is held until the test releases it.
struct BindScript {
    sdk_server_handle lost = nullptr;
    int held = 0;
    HeldBind gate;
    std::atomic<int> binds{0};
};

std::shared_ptr<BindScript> script_platform(sdk_server_handle lost, int held = 0) {
    auto p = std::make_shared<BindScript>();
    p->lost = lost;
    p->held = held;
    auto& hooks = sdk_double().hooks;
    hooks.sdk_server_bind_device = [p](sdk_server_handle on, const char*, const char*, int* id) {
        if (++p->binds == p->held) {
            std::unique_lock l(p->gate.m);
            p->gate.cv.wait(l, [&] { return !p->gate.held; });
        }
        if (on == p->lost) return SDK_ERR_BIND;
        *id = 78;
        return 0;
    };
    hooks.sdk_server_get_unread_alarm_count = [p](sdk_server_handle on, int* count) {
        *count = 0;
        return on == p->lost ? SDK_ERR_ALARM_UNREAD : SDK_OK;
    };
    return p;
}

// A new sign-in for a session the platform lost is not the add's time: the
// shade says what runs, and the sign-in has the login's own limit. Within it
// the add goes on and the camera is bound on the new session and named;
// beyond it the add ends with the time-out and nothing more is sent.
TEST_F(AddBySnTest, SigningInAgainIsNotTheAddsTimeButHasALimitOfItsOwn) {
    using qv::adddevice::k_sign_in_limit;
    auto& c = clock();
    const struct {
        std::chrono::milliseconds sign_in;
        bool added;
    } cases[] = {{k_sign_in_limit - 1s, true}, {k_sign_in_limit, false}};
    open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sign_in.count());
        signIn(qv::test::scripted_account());
        sdk_double().clear_calls();
        const auto platform = script_platform(app_->session().server());
        relogin_->hold = true;
        fill("NEWCAMERA0001", "k", "Door");
        ASSERT_TRUE(click("btnAddDev"));
        ASSERT_TRUE(wait_until([&] { return relogin_->calls == 1; }));
        // The new limit is armed before the shade says so.
        EXPECT_TRUE(wait_until([&] { return text("progress_label") == "正在重新登录..."; }));
        c.advance(k.sign_in);
        EXPECT_EQ(text("alarmLabel"), k.added ? "" : "添加设备超时");
        relogin_->release();
        ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
        EXPECT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
        EXPECT_EQ(text("alert_message"), k.added ? "添加成功" : "");
        EXPECT_EQ(platform->binds, k.added ? 2 : 1);
        const auto rename = sdk_double().last("sdk_server_rename_device");
        ASSERT_EQ(rename.has_value(), k.added);
        if (k.added) {
            EXPECT_EQ(rename->args.at(1), "78");
            EXPECT_EQ(rename->args.at(2), "Door");
            ASSERT_TRUE(click("alert_button_0"));  // 继续添加
        }
    }
}

// The time-out still ends an add whose bind the platform does not answer in
// time, on the first session or on the new one. A bind that answers after it
// is not reported, but a camera it bound gets its name; a refusal after it
// sends nothing more, so nothing is bound behind the time-out's message.
TEST_F(AddBySnTest, ABindAnsweringAfterTheTimeOutIsNamedButNotReported) {
    auto& c = clock();
    const struct {
        const char* what;
        bool lost;   // the platform lost the session the form starts on
        int held;    // the bind that answers after the time-out
        int binds;   // binds made in all
        int logins;  // new sign-ins
        int renames;
    } cases[] = {
        {"bound late", false, 1, 1, 0, 1},
        {"refused late on a lost session", true, 1, 1, 0, 0},
        {"bound late on the new session", true, 2, 2, 1, 1},
    };
    open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        signIn(qv::test::scripted_account());
        sdk_double().clear_calls();
        const auto platform = script_platform(k.lost ? app_->session().server() : nullptr, k.held);
        fill("NEWCAMERA0001", "k", "Door");
        ASSERT_TRUE(click("btnAddDev"));
        ASSERT_TRUE(wait_until([&] { return platform->binds == k.held; }));
        QCoreApplication::processEvents();  // the time-out armed again for that bind
        c.advance(QVAddDevbySN::k_add_timeout);
        EXPECT_EQ(text("alarmLabel"), "添加设备超时");
        EXPECT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
        platform->gate.release();
        ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(platform->binds, k.binds);
        EXPECT_EQ(relogin_->calls, k.logins);
        EXPECT_EQ(sdk_double().count("sdk_server_rename_device"), k.renames);
        EXPECT_EQ(find<QWidget>("alert"), nullptr);
        EXPECT_EQ(text("alarmLabel"), "添加设备超时");
    }
}

// On the desktop the form stays put while the name is typed: clicked through
// the window as a user does, the fields stay where they were and the first
// click on 添加 adds.
TEST_F(AddBySnTest, NothingMovesUnderThePointer) {
    open();
    // The keyboard's focus follows the clicks in the active window.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const QStringList names = {"textSN", "textKey", "textName", "btnAddDev"};
    auto places = [&] {
        QList<QPoint> at;
        for (const QString& n : names) at << find<QWidget>(n)->mapTo(window(), QPoint(0, 0));
        return at;
    };
    const QList<QPoint> before = places();
    ASSERT_TRUE(click_in_window(find<QWidget>("textSN")));
    QTest::keyClicks(find<QWidget>("textSN"), "NEWCAMERA0001");
    ASSERT_TRUE(click_in_window(find<QWidget>("textKey")));
    QTest::keyClicks(find<QWidget>("textKey"), "k");
    ASSERT_TRUE(click_in_window(find<QWidget>("textName")));
    ASSERT_TRUE(find<QWidget>("textName")->hasFocus());
    QTest::keyClicks(find<QWidget>("textName"), "Door");
    EXPECT_EQ(places(), before);
    ASSERT_TRUE(click_in_window(find<QWidget>("btnAddDev")));
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    EXPECT_EQ(sdk_double().count("sdk_server_bind_device"), 1);
}

TEST_F(AddBySnTest, ListButtonClosesTheWholeFlow) {
    auto* root = show(new qv::plat::Screen);
    auto* flow = QVAddDevView::makeFlow();
    root->present(flow);
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("btnSn") != nullptr; }));
    ASSERT_TRUE(click("btnSn"));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("textSN") != nullptr; }));
    fill("NEWCAMERA0001", "k", "n");
    ASSERT_TRUE(click("btnAddDev"));
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    ASSERT_TRUE(click("alert_button_1"));
    ASSERT_TRUE(wait_until([&] { return root->presentedScreen() == nullptr; }));
    ASSERT_TRUE(wait_until([&] { return relogin_->calls >= 1; }));
}

TEST_F(AddBySnTest, MenuOffersTheThreeWaysAndItsHaloTurns) {
    auto* root = show(new qv::plat::Screen);
    root->present(QVAddDevView::makeFlow());
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("QVAddDevView") != nullptr; }));
    EXPECT_TRUE(find<QVAddDevView>("QVAddDevView")->haloRunning());
    ASSERT_TRUE(click("btnSn"));
    auto* nav = qobject_cast<qv::plat::NavigationController*>(root->presentedScreen());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->top()->title(), "SN添加");
    nav->pop(false);
    ASSERT_TRUE(click("btnBack"));
    ASSERT_TRUE(wait_until([&] { return root->presentedScreen() == nullptr; }));
}

}  // namespace
