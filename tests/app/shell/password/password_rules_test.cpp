/*
 * Tests the rule functions behind password change and recovery, with no screens involved. They
 * cover the order of checks in verifyPassword, the per-field return-key rules, the bounds of the
 * CJK test, building the SOAP envelope with escaped passwords, reading a reply as a boolean, and
 * mapping recovery result codes to texts. An empty result string means the input passed.
 */
#include "app/shell/password/password_rules.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/shell/password/recovery_rules.h"

namespace qv::app {
namespace {

// Each case trips one check. Fifteen 'a' pass and sixteen fail. Non-ASCII or markup characters are
// refused, and '<' or '&' gets a shorter message than the length failure.
TEST(PasswordChange, ChecksBeforeSendingInOrder) {
    const QString login = "old123";
    const struct {
        QString oldP, newP, confirm, want;
    } cases[] = {
        {"", "abc", "abc", "不允许输入为空"},
        {"old123", "abc", "abd", "两次输入的新密码不同，请重新输入"},
        {"wrong1", "abc", "abc", "旧密码输入不正确，请重新输入"},
        {"old123", "old123", "old123", "新密码和旧密码相同，请重新输入"},
        {"old123", QString(15, 'a'), QString(15, 'a'), ""},
        {"old123", QString(16, 'a'), QString(16, 'a'), "新密码必须1-15位，不能输入特殊字符"},
        {"old123", "新密码", "新密码", "新密码必须1-15位，不能输入特殊字符"},
        {"old123", "a<b&c", "a<b&c", "密码必须1-15位，不能输入特殊字符"},
        {"old123", "Abc9", "Abc9", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyPassword(c.oldP, c.newP, c.confirm, login), c.want)
            << c.oldP.toStdString() << " " << c.newP.toStdString();
}

// The third argument is the new password, which tag 103 compares against. A mismatch there still
// returns Accept but with a message. Tag 102 clears and refocuses on a bad length or a space, and
// tag 101 refocuses on empty but clears on Chinese input.
TEST(PasswordChange, ReturnKeyRulesPerField) {
    using A = FieldReturnAction;
    const struct {
        int tag;
        QString text;
        A action;
        QString message;
    } cases[] = {
        {101, "", A::Refocus, "不允许输入为空"},
        {101, "密码", A::Clear, "禁止中文输入。"},
        {102, QString(16, 'a'), A::ClearRefocus, "密码必须1-15位，不能输入特殊字符"},
        {102, QString(15, 'a'), A::Accept, ""},
        {102, "a b", A::ClearRefocus, "密码必须1-15位，不能输入特殊字符"},
        {103, "abc", A::Accept, "两次输入的新密码不同，请重新输入"},
        {103, "new1", A::Accept, ""},
    };
    for (const auto& c : cases) {
        const FieldReturnVerdict v = checkPasswordField(c.tag, c.text, "new1");
        EXPECT_EQ(v.action, c.action) << c.tag << " " << c.text.toStdString();
        EXPECT_EQ(v.message, c.message) << c.tag << " " << c.text.toStdString();
    }
    // The CJK test is strict at both ends.
    EXPECT_FALSE(QV_IsChineseCharacter(QString(QChar(0x4E00))));
    EXPECT_TRUE(QV_IsChineseCharacter(QString(QChar(0x4E01))));
    EXPECT_FALSE(QV_IsChineseCharacter(QString(QChar(0x9FFF))));
}

TEST(PasswordChange, EnvelopeHasNineLinesAndEscapesThePasswords) {
    // The passwords hold quotes, angle brackets and an ampersand. This includes a closing newPass
    // tag, which has to stay as text inside the element.
    const QByteArray env = modifyPasswordEnvelope("a<b>&\"c", "x</newPass><evil/>");
    const QList<QByteArray> lines = env.split('\n');
    // Every line ends in '\n', so splitting nine lines yields ten pieces, and the last piece is
    // empty.
    ASSERT_EQ(lines.size(), 10);  // nine lines, each ending in a line feed
    EXPECT_TRUE(lines[9].isEmpty());
    EXPECT_EQ(lines[0], R"(<?xml version="1.0" encoding="utf-8"?>)");
    EXPECT_TRUE(lines[1].startsWith(R"(<soap:Envelope xmlns:xsi=)"));
    EXPECT_EQ(lines[2], "<soap:Body>");
    EXPECT_TRUE(lines[3].startsWith(R"(<ModifyPassword xmlns=")"));
    EXPECT_EQ(lines[4], "<oldPass>a&lt;b&gt;&amp;&quot;c</oldPass>");
    EXPECT_EQ(lines[5], "<newPass>x&lt;/newPass&gt;&lt;evil/&gt;</newPass>");
    EXPECT_EQ(lines[6], "</ModifyPassword>");
    EXPECT_EQ(lines[8], "</soap:Envelope>");
}

// The reply must be CRLF followed by XML. The ModifyPasswordResult text is then read as a boolean:
// "true", "Yes" and " +0012" count as true, while "false", "0", "" and "no" count as false.
TEST(PasswordChange, ReplyIsReadSafelyAsABoolean) {
    auto reply = [](const char* doc) { return QByteArray("\r\n") + doc; };
    const char* soap =
        "<?xml version=\"1.0\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<ModifyPasswordResponse xmlns=\"urn:x\"><ModifyPasswordResult>%1</ModifyPasswordResult>"
        "</ModifyPasswordResponse></soap:Body></soap:Envelope>";
    const struct {
        const char* value;
        bool want;
    } cases[] = {{"true", true}, {"false", false}, {" +0012", true}, {"Yes", true},
                 {"0", false},   {"", false},      {"no", false}};
    for (const auto& c : cases) {
        const QByteArray r = reply(QString(soap).arg(c.value).toUtf8().constData());
        EXPECT_EQ(readModifyPasswordReply(r.constData(), r.size()), c.want) << c.value;
    }
    // A null buffer, a lone CR, CRLF with no document, mismatched tags and a missing result
    // element all give false and do not fail.
    EXPECT_FALSE(readModifyPasswordReply(nullptr, 0));
    EXPECT_FALSE(readModifyPasswordReply("\r", 1));
    EXPECT_FALSE(readModifyPasswordReply("\r\n", 2));
    const QByteArray broken = reply("<a><ModifyPasswordResult>true</a>");
    EXPECT_FALSE(readModifyPasswordReply(broken.constData(), broken.size()));
    const QByteArray none = reply("<a><b>true</b></a>");
    EXPECT_FALSE(readModifyPasswordReply(none.constData(), none.size()));
}

TEST(PasswordRecovery, ContactKindAndAnswerTexts) {
    // Any string with an '@' counts as an email contact, even "@" alone.
    EXPECT_TRUE(isEmailContact("x@y"));
    EXPECT_TRUE(isEmailContact("@"));
    EXPECT_FALSE(isEmailContact("13800138000"));
    const struct {
        int result;
        const char* email;
        const char* mobile;
    } send[] = {
        {0, "", ""},
        {0x700015, "用户名不存在", "用户名不存在"},
        {0x70001A, "服务器错误", "服务器错误"},
        {0x70001C, "发送信息失败", "用户名手机号不匹配"},
        {0x700020, "用户名邮箱不匹配", "发送信息失败"},
        {0x700021, "电子邮箱未认证", "发送信息失败"},
        {0x700022, "发送失败,邮件服务暂不可用", "发送失败,邮件服务暂不可用"},
        {0x700026, "发送信息失败", "手机号未认证"},
        {42, "发送信息失败", "发送信息失败"},
    };
    // The same code can give different texts for email and mobile, and an unlisted code such as 42
    // falls back to the generic send text.
    for (const auto& c : send) {
        EXPECT_EQ(recoverySendText(c.result, true), c.email) << c.result;
        EXPECT_EQ(recoverySendText(c.result, false), c.mobile) << c.result;
    }
    EXPECT_EQ(recoveryResendText(0x700022, false), "发送信息失败");
    EXPECT_EQ(recoveryResendText(0x700022, true), "发送失败,邮件服务暂不可用");
    // The resend mapping is narrower than the send mapping: a code that send names specifically
    // gives only the generic text here.
    EXPECT_EQ(recoveryResendText(0x700015, true), "发送信息失败");
}

// Checks run in this order: empty password or repeat, then length, then mismatch, then empty code.
// "ab" is still refused, so three characters is the shortest accepted. Unlisted reset codes such
// as 1 get a default text.
TEST(PasswordRecovery, ResetRulesAndAnswers) {
    const struct {
        QString pass, again, code, want;
    } cases[] = {
        {"", "abc", "1", "密码不能为空"},
        {"abc", "", "1", "密码不能为空"},
        {"ab", "ab", "1", "密码长度不能小于2"},
        {"a", "a", "1", "密码长度不能小于2"},
        {"abc", "abd", "1", "密码输入不一致"},
        {"abc", "abc", "", "验证码不能为空"},
        {"abc", "abc", "1234", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkRecoveryReset(c.pass, c.again, c.code), c.want) << c.pass.toStdString();
    EXPECT_EQ(recoveryResetText(0), "");
    EXPECT_EQ(recoveryResetText(0x700013), "修改密码失败");
    EXPECT_EQ(recoveryResetText(0x700017), "验证码错误");
    EXPECT_EQ(recoveryResetText(0x70001B), "短信服务不可用");
    EXPECT_EQ(recoveryResetText(0x700027), "服务器内部错误");
    EXPECT_EQ(recoveryResetText(1), "重置密码失败");
}

}  // namespace
}  // namespace qv::app
