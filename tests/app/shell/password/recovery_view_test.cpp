/*
 * Drives the password recovery screens with the test clock and SDK hooks that can block.
 * QVRetrievePassView runs a name check and a send of the email or mobile code under one shared
 * timeout. The first answer claims the timer, and any result that arrives after it is dropped. A
 * successful send pushes QVRetrievePassNextView, which runs a resend countdown. Its btnDone pushes
 * a third screen whose reset form is checked locally before sdk_account_reset_password_by_mobile
 * is called.
 */
#include <gtest/gtest.h>

#include "app/shell/password/QVRetrievePassForIphoneView.h"
#include "app/shell/password/QVRetrievePassNextView.h"
#include "app/shell/password/QVRetrievePassView.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

using namespace std::chrono_literals;
using qv::test::sdk_double;

class RecoveryViewTest : public qv::test::ShellFixture {};

TEST_F(RecoveryViewTest, NameCheckAndSendShareOneTimeout) {
    // The clock is touched before the screen is shown, so the timers run on the clock that
    // advance() moves.
    clock();
    std::atomic<bool> releaseCheck{false};
    // The check blocks until released and then reports the name as absent. This would show
    // labUserExist if its late result were applied.
    sdk_double().hooks.sdk_account_user_exists = [&](const char*, uint16_t, const char*,
                                                     bool* exists) {
        while (!releaseCheck) std::this_thread::sleep_for(2ms);
        *exists = false;
        return SDK_OK;
    };
    sdk_double().set_result("sdk_account_reset_password_by_email", 0x700020);
    auto* screen = show(new QVRetrievePassView);
    find<QLineEdit>("textName")->setText("alice");
    // Index 0 ends editing on the name field, which starts the check that now hangs.
    screen->textFieldDidEndEditing(0);  // the check hangs
    find<QLineEdit>("textPhoneOrEmail")->setText("a@b");
    ASSERT_TRUE(click("btnDone"));
    // The send answers first and takes the shared timer.
    ASSERT_TRUE(wait_until([&] { return text("labEmaiOrPhone") == "用户名邮箱不匹配"; }));
    releaseCheck = true;
    // A predicate that is never true just runs the event loop for 200 ms, so the late check has
    // time to arrive and be dropped.
    wait_until([] { return false; }, 200);
    EXPECT_FALSE(find<QWidget>("labUserExist")->isVisible());  // the late check is dropped
    // The full timeout passes after the send has answered, but no time-out text replaces the
    // answer, so the answer stopped the shared timer.
    clock().advance(QVRetrievePassView::kTimeout);
    EXPECT_EQ(text("labEmaiOrPhone"), "用户名邮箱不匹配");  // no time-out either
}

TEST_F(RecoveryViewTest, TimeoutWithoutAnyAnswer) {
    clock();
    std::atomic<bool> release{false};
    sdk_double().hooks.sdk_account_request_mobile_captcha = [&](const char*, uint16_t, const char*,
                                                                const char*) {
        while (!release) std::this_thread::sleep_for(2ms);
        return SDK_OK;
    };
    show(new QVRetrievePassView);
    find<QLineEdit>("textName")->setText("alice");
    find<QLineEdit>("textPhoneOrEmail")->setText("13800138000");
    ASSERT_TRUE(click("btnDone"));
    // No answer has come, so the timer fires and shows the time-out text.
    clock().advance(QVRetrievePassView::kTimeout);
    EXPECT_EQ(text("labEmaiOrPhone"), "验证超时");
    release = true;
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_account_request_mobile_captcha", 1, 20s));
    wait_until([] { return false; }, 200);
    // The captcha request then succeeds late, but no next screen is pushed.
    EXPECT_EQ(nav()->stack().size(), 1);  // the late success pushes nothing
}

TEST_F(RecoveryViewTest, MobileFlowCountdownResendAndReset) {
    clock();
    show(new QVRetrievePassView);
    find<QLineEdit>("textName")->setText("alice");
    find<QLineEdit>("textPhoneOrEmail")->setText("13800138000");
    ASSERT_TRUE(click("btnDone"));
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 2; }));
    auto* next = qobject_cast<QVRetrievePassNextView*>(nav()->top());
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isPhoneRetrievePass());
    // The default double answers the captcha request with success, so the next screen starts its
    // countdown.
    ASSERT_TRUE(wait_until([&] { return next->countdownRunning(); }));
    EXPECT_EQ(text("labSuccess"), "密码重置短信发送成功");
    EXPECT_EQ(text("btnDone"), "下一步");
    // At 60 s the label shows 0 and resend is still disabled. The button comes back only one
    // second later, matching countdownRemaining going below zero.
    clock().advance(60s);
    EXPECT_EQ(text("labelRemainTime"), "0");
    EXPECT_FALSE(find<QWidget>("btnResend")->isEnabled());
    clock().advance(1s);
    EXPECT_TRUE(find<QWidget>("btnResend")->isEnabled());
    screenshot(qEnvironmentVariable("QV_SCREENSHOT_DIR", home()) + "/recovery-next.png");

    sdk_double().set_result("sdk_account_request_mobile_captcha", 0x70001A);
    ASSERT_TRUE(click("btnResend"));
    ASSERT_TRUE(wait_until([&] { return text("labSuccess") == "服务器错误"; }));
    // A failed resend shows the error but leaves the button enabled, so the user can try again
    // without waiting.
    EXPECT_TRUE(find<QWidget>("btnResend")->isEnabled());

    ASSERT_TRUE(click("btnDone"));
    ASSERT_EQ(nav()->stack().size(), 3);
    const struct {
        const char *pass, *again, *code, *alert;
    } cases[] = {{"", "", "1", "密码不能为空"},
                 {"ab", "ab", "1", "密码长度不能小于2"},
                 {"abc", "abd", "1", "密码输入不一致"},
                 {"abc", "abc", "", "验证码不能为空"}};
    // Each case breaks one reset rule and shows it in labAlert. The zero count afterwards proves
    // that no reset call was made.
    for (const auto& c : cases) {
        find<QLineEdit>("textPass")->setText(c.pass);
        find<QLineEdit>("textPassAgain")->setText(c.again);
        find<QLineEdit>("textCode")->setText(c.code);
        ASSERT_TRUE(click("btnDone"));
        EXPECT_EQ(text("labAlert"), c.alert);
    }
    EXPECT_EQ(sdk_double().count("sdk_account_reset_password_by_mobile"), 0);
    sdk_double().set_result("sdk_account_reset_password_by_mobile", 0x700017);
    find<QLineEdit>("textCode")->setText("1234");
    ASSERT_TRUE(click("btnDone"));
    ASSERT_TRUE(wait_until([&] { return text("labAlert") == "验证码错误"; }));
    const auto call = sdk_double().last("sdk_account_reset_password_by_mobile");
    ASSERT_TRUE(call);
    // The arguments at 2, 3 and 4 are the name from the first screen, the new password and the
    // phone number typed at the start.
    EXPECT_EQ(call->args[2], "alice");
    EXPECT_EQ(call->args[3], "abc");
    EXPECT_EQ(call->args[4], "13800138000");
}

}  // namespace
}  // namespace qv::app
