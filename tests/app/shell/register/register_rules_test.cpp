/*
 * Tests the registration rules without any screen. checkRegisterFields returns the first refusal
 * together with the label it belongs to. The other functions map server result codes to refusals
 * or texts, turn elapsed milliseconds into the countdown value, and judge the shape of phone
 * numbers and emails. Field checks give nullopt when everything passes.
 */
#include "app/shell/register/register_rules.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

using L = RegisterLabel;

// Names must be 3 to 24 units long, made of letters, digits, underscore or CJK characters. A
// hyphen, a space or '@' gets a message separate from the length message. After the name come the
// password rules: mismatch first, then a minimum of three, then no spaces or non-ASCII.
TEST(RegisterRules, FirstFailingRuleDecides) {
    const QString ok = "abc123";
    const struct {
        QString name, pass, again;
        std::optional<RegisterRefusal> want;
    } cases[] = {
        {"", ok, ok, RegisterRefusal{L::Name, "用户名不能为空"}},
        {"ab", ok, ok, RegisterRefusal{L::Name, "用户名长度必须3~24位,不能输入特殊字符"}},
        {QString(25, 'a'), ok, ok,
         RegisterRefusal{L::Name, "用户名长度必须3~24位,不能输入特殊字符"}},
        {"abc", ok, ok, std::nullopt},
        {QString(24, 'a'), ok, ok, std::nullopt},
        {"张三丰", ok, ok, std::nullopt},
        {"user_01", ok, ok, std::nullopt},
        {"ab-cd", ok, ok, RegisterRefusal{L::Name, "请输入规范的名称"}},
        {"ab cd", ok, ok, RegisterRefusal{L::Name, "请输入规范的名称"}},
        {"ab@cd", ok, ok, RegisterRefusal{L::Name, "请输入规范的名称"}},
        // A name error wins over a password error.
        {"a-b", "x", "y", RegisterRefusal{L::Name, "请输入规范的名称"}},
        {"alice", "abc", "abd", RegisterRefusal{L::Password, "密码不一致,请重新输入"}},
        {"alice", "", "", RegisterRefusal{L::Password, "密码不一致,请重新输入"}},
        {"alice", "ab", "ab", RegisterRefusal{L::Password, "密码长度不能小于3"}},
        {"alice", "ab c", "ab c", RegisterRefusal{L::Password, "密码不能含有空格和特殊字符"}},
        {"alice", "密码码", "密码码", RegisterRefusal{L::Password, "密码不能含有空格和特殊字符"}},
        {"alice", "abc", "abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkRegisterFields(c.name, c.pass, c.again), c.want)
            << c.name.toStdString() << " / " << c.pass.toStdString();
}

TEST(RegisterRules, NameLengthCountsUtf16Units) {
    // An ideograph outside the basic plane is two UTF-16 units: thirteen of
    // them are 26 units, too long, although the pattern counts 13.
    QString wide;
    // Thirteen code points from U+20000 on are each a surrogate pair, so the size is 26.
    for (char32_t c = 0x20000; c < 0x2000D; ++c) wide += QString::fromUcs4(&c, 1);
    EXPECT_EQ(wide.size(), 26);
    EXPECT_EQ(checkRegisterFields(wide, "abc", "abc"),
              (RegisterRefusal{L::Name, "用户名长度必须3~24位,不能输入特殊字符"}));
    // left(6) keeps three of these characters, which is six units and inside the 3 to 24 range, so
    // it passes.
    EXPECT_EQ(checkRegisterFields(wide.left(6), "abc", "abc"), std::nullopt);
}

TEST(RegisterRules, AnswerTexts) {
    // Result 0 gives no text, and unlisted codes fall back to a default. Mobile failures may land
    // on the code or the phone label, while email failures always use the email label.
    EXPECT_EQ(captchaRequestText(0), "");
    EXPECT_EQ(captchaRequestText(0x70001B), "短信服务不可用");
    EXPECT_EQ(captchaRequestText(0x70001C), "用户名手机号不匹配");
    EXPECT_EQ(captchaRequestText(0x700036), "服务器错误");
    EXPECT_EQ(captchaRequestText(-1), "注册失败");

    EXPECT_EQ(emailRegisterRefusal(0), std::nullopt);
    EXPECT_EQ(emailRegisterRefusal(0x700014), (RegisterRefusal{L::Email, "用户名已经存在"}));
    EXPECT_EQ(emailRegisterRefusal(0x70001A), (RegisterRefusal{L::Email, "邮箱地址错误"}));
    EXPECT_EQ(emailRegisterRefusal(0x700036), (RegisterRefusal{L::Email, "服务器错误"}));
    EXPECT_EQ(emailRegisterRefusal(7), (RegisterRefusal{L::Email, "注册失败"}));

    EXPECT_EQ(mobileRegisterRefusal(0), std::nullopt);
    EXPECT_EQ(mobileRegisterRefusal(0x700017), (RegisterRefusal{L::Code, "验证码错误"}));
    EXPECT_EQ(mobileRegisterRefusal(0x700016), (RegisterRefusal{L::Phone, "手机号码格式错误"}));
    EXPECT_EQ(mobileRegisterRefusal(5), (RegisterRefusal{L::Phone, "服务器错误"}));
}

// The value is 60 minus the whole seconds elapsed. 1499 ms is 1 s, so 59. 60400 ms is 60 s, so 0.
// 61000 ms is 61 s, so -1, which ends the countdown.
TEST(RegisterRules, CountdownReachesZeroAtSixtyAndEndsAtSixtyOne) {
    EXPECT_EQ(countdownRemaining(0), 60);
    EXPECT_EQ(countdownRemaining(1000), 59);
    EXPECT_EQ(countdownRemaining(1499), 59);
    EXPECT_EQ(countdownRemaining(60000), 0);
    EXPECT_EQ(countdownRemaining(60400), 0);
    EXPECT_LT(countdownRemaining(61000), 0);
    EXPECT_TRUE(isRegisterMobileNumber("13800138000"));
    // Ten digits are refused while eleven pass. An email needs an '@'.
    EXPECT_FALSE(isRegisterMobileNumber("1380013800"));
    EXPECT_TRUE(isRegisterEmail("a@b"));
    EXPECT_FALSE(isRegisterEmail("ab"));
}

}  // namespace
}  // namespace qv::app
