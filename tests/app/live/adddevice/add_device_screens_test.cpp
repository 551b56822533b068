// The add-device menu and adding by serial number under Xvfb.

#include <QLineEdit>
#include <QTest>

#include "app/live/adddevice/QVAddDevView.h"
#include "app/live/adddevice/QVAddDevbySN.h"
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

TEST_F(AddBySnTest, ALateBindIsNeitherRenamedNorReported) {
    auto& c = clock();
    auto held = std::make_shared<HeldBind>();
    sdk_double().hooks.sdk_server_bind_device = [held](sdk_server_handle, const char*, const char*,
                                                       int* id) {
        std::unique_lock l(held->m);
        held->cv.wait(l, [&] { return !held->held; });
        *id = 78;
        return 0;
    };
    open();
    fill("NEWCAMERA0001", "k", "n");
    ASSERT_TRUE(click("btnAddDev"));
    EXPECT_EQ(text("progress_label"), "正在添加设备...");
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_server_bind_device", 1, 20s));
    c.advance(QVAddDevbySN::k_add_timeout);
    EXPECT_EQ(text("alarmLabel"), "添加设备超时");
    EXPECT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
    held->release();
    QTest::qWait(300);
    EXPECT_EQ(sdk_double().count("sdk_server_rename_device"), 0);
    EXPECT_EQ(find<QWidget>("alert"), nullptr);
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
