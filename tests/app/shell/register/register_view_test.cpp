/*
 * Drives the register screens through the shell fixture. QVRegisterView checks the name and
 * passwords locally and pushes QVRegisterViewNext only when checkRegisterFields passes. Its
 * name-exists check has its own timeout, after which a late answer is ignored. QVRegisterViewNext,
 * given the name and password by SetRegisterNameAndPass, refuses badly shaped emails and phone
 * numbers before calling the SDK, and runs a 60-second countdown that locks the code button.
 */
#include <gtest/gtest.h>

#include "app/shell/register/QVRegisterView.h"
#include "app/shell/register/QVRegisterViewNext.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

using namespace std::chrono_literals;
using qv::test::sdk_double;

class RegisterViewTest : public qv::test::ShellFixture {
protected:
    // Returns false when no widget has that name, so a missing label reads as hidden and does not
    // crash.
    bool visible(const char* name) {
        QWidget* w = find<QWidget>(name);
        return w && w->isVisible();
    }
    void fill(const QString& name, const QString& pass, const QString& again) {
        for (auto [field, value] :
             {std::pair{"textName", name}, {"textPass", pass}, {"textPassAgain", again}})
            find<QLineEdit>(field)->setText(value);
    }
};

// Each refusal shows in the label of its field and keeps the stack at one screen. A 24-character
// name passes and pushes the second screen, with its phone choice disabled.
TEST_F(RegisterViewTest, RulesDecideBeforeTheSecondScreen) {
    show(new QVRegisterView);
    const struct {
        QString name, pass, again;
        const char* label;
        const char* text;
    } cases[] = {
        {"ab", "abc", "abc", "LabNameExist", "用户名长度必须3~24位,不能输入特殊字符"},
        {"ab-cd", "abc", "abc", "LabNameExist", "请输入规范的名称"},
        {"alice", "ab", "ab", "LabPassJuge", "密码长度不能小于3"},
        {"alice", "abc", "abd", "LabPassJuge", "密码不一致,请重新输入"},
        {"alice", "a c", "a c", "LabPassJuge", "密码不能含有空格和特殊字符"},
    };
    for (const auto& c : cases) {
        fill(c.name, c.pass, c.again);
        ASSERT_TRUE(click("btnRegister"));
        EXPECT_TRUE(visible(c.label)) << c.text;
        EXPECT_EQ(text(c.label), c.text);
        EXPECT_EQ(nav()->stack().size(), 1) << c.text;
    }
    fill(QString(24, 'a'), "abc", "abc");
    ASSERT_TRUE(click("btnRegister"));
    ASSERT_EQ(nav()->stack().size(), 2);
    EXPECT_NE(qobject_cast<QVRegisterViewNext*>(nav()->top()), nullptr);
    EXPECT_FALSE(find<QWidget>("BtnselectPhone")->isEnabled());
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/register-next.png");
}

// The name check blocks past its timeout and then reports the name as taken. The time-out text
// must still be shown after that answer.
TEST_F(RegisterViewTest, ALateNameCheckLeavesTheTimeoutText) {
    clock();
    std::atomic<bool> release{false};
    std::atomic<bool> answered{false};
    sdk_double().hooks.sdk_account_user_exists = [&](const char*, uint16_t, const char*,
                                                     bool* exists) {
        while (!release) std::this_thread::sleep_for(2ms);
        *exists = true;
        answered = true;
        return SDK_OK;
    };
    auto* screen = show(new QVRegisterView);
    find<QLineEdit>("textName")->setText("alice");
    screen->textFieldDidEndEditing(0);
    clock().advance(QVRegisterView::kUserExistsTimeout);
    EXPECT_EQ(text("LabNameExist"), "判断用户名超时");
    release = true;
    ASSERT_TRUE(wait_until([&] { return answered.load(); }));
    // This runs the event loop for 200 ms so the late answer has time to reach the screen before
    // the label is checked.
    wait_until([] { return false; }, 200);
    EXPECT_EQ(text("LabNameExist"), "判断用户名超时");
    EXPECT_TRUE(visible("LabNameExist"));
}

TEST_F(RegisterViewTest, NameTakenShowsAndFreeHides) {
    auto* screen = show(new QVRegisterView);
    // The same field is checked twice with the hook flipped, so the label has to appear for a
    // taken name and hide again for a free one.
    for (bool taken : {true, false}) {
        sdk_double().hooks.sdk_account_user_exists = [taken](const char*, uint16_t, const char*,
                                                             bool* exists) {
            *exists = taken;
            return SDK_OK;
        };
        find<QLineEdit>("textName")->setText("alice");
        screen->textFieldDidEndEditing(0);
        ASSERT_TRUE(wait_until([&] { return visible("LabNameExist") == taken; }));
        if (taken) EXPECT_EQ(text("LabNameExist"), "该用户名已存在,请重新输入");
    }
}

// Without an '@' the email is refused locally and the SDK is never called. With an '@' the call is
// made, carrying the name at argument 2 and the email at 4.
TEST_F(RegisterViewTest, EmailWithoutAtNeverReachesThePlatform) {
    auto* next = new QVRegisterViewNext;
    next->SetRegisterNameAndPass("alice", "abc");
    show(next);
    find<QLineEdit>("textFieldEmail")->setText("alice.example");
    ASSERT_TRUE(click("btnDoneRegister"));
    EXPECT_EQ(text("labelEmail"), "邮箱地址输入不规范");
    EXPECT_EQ(sdk_double().count("sdk_account_register_by_email"), 0);

    sdk_double().set_result("sdk_account_register_by_email", 0x700014);
    find<QLineEdit>("textFieldEmail")->setText("alice@example");
    ASSERT_TRUE(click("btnDoneRegister"));
    ASSERT_TRUE(wait_until([&] { return text("labelEmail") == "用户名已经存在"; }));
    const auto call = sdk_double().last("sdk_account_register_by_email");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args[2], "alice");
    EXPECT_EQ(call->args[4], "alice@example");
}

TEST_F(RegisterViewTest, CodeCountdownReachesZeroThenTheButtonComesBack) {
    clock();
    auto* next = new QVRegisterViewNext;
    next->SetRegisterNameAndPass("alice", "abc");
    show(next);
    // This switches the second screen to phone registration, so the phone field and the code
    // button apply.
    next->SelectPhoneAction();
    // Ten digits fail isRegisterMobileNumber, so the click shows the refusal and starts no
    // countdown.
    find<QLineEdit>("textFieldPhone")->setText("1380013800");
    ASSERT_TRUE(click("BtngetCode"));
    EXPECT_EQ(text("labelPhone"), "请输入规范的手机号码");
    find<QLineEdit>("textFieldPhone")->setText("13800138000");
    ASSERT_TRUE(click("BtngetCode"));
    ASSERT_TRUE(wait_until([&] { return next->countdownRunning(); }));
    EXPECT_EQ(text("labelRemainTime"), "60");
    EXPECT_FALSE(find<QWidget>("BtngetCode")->isEnabled());
    // One second in, the value is 59. At 60 s it reads 0 with the button still locked, and at 61 s
    // the countdown stops and the button is enabled again.
    clock().advance(1s);
    EXPECT_EQ(text("labelRemainTime"), "59");
    clock().advance(59s);
    EXPECT_EQ(text("labelRemainTime"), "0");
    EXPECT_FALSE(find<QWidget>("BtngetCode")->isEnabled());
    clock().advance(1s);
    EXPECT_TRUE(find<QWidget>("BtngetCode")->isEnabled());
    EXPECT_FALSE(next->countdownRunning());
}

}  // namespace
}  // namespace qv::app
