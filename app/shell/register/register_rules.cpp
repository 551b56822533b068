/*
 * Holds the registration screens' field rules and maps platform results to refusals and texts.
 * checkRegisterFields runs the first screen's checks in a fixed order, returns the first refusal
 * and uses an ICU regular expression for the name. The result mappers tag each refusal with the
 * label it belongs under.
 */
#include "app/shell/register/register_rules.h"

#include <unicode/regex.h>

#include <cmath>
#include <memory>

#include "app/shell/common/password_text.h"

namespace qv::app {

bool registerNameMatchesPattern(const QString& name) {
    UErrorCode status = U_ZERO_ERROR;
    // One compiled pattern for the process; ICU patterns are immutable and
    // safe to share, each match gets its own matcher.
    static const std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString(u"^[\\w\u4e00-\u9fa5]{3,24}$"), 0, status));
    if (!pattern) return false;
    // Cleared so a status left by the compile on the first call does not make the matcher calls
    // return at once, which ICU calls do when handed a failing status.
    status = U_ZERO_ERROR;
    // QString's UTF-16 data and size map directly onto an ICU string, with no conversion.
    const icu::UnicodeString input(reinterpret_cast<const UChar*>(name.utf16()), name.size());
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

std::optional<RegisterRefusal> checkRegisterFields(const QString& name, const QString& password,
                                                   const QString& repetition) {
    using L = RegisterLabel;
    if (name.isEmpty()) return RegisterRefusal{L::Name, "用户名不能为空"};
    // Sizes count UTF-16 units. Example: "ab" stops here with the length text, while "a b c"
    // passes this check and fails the pattern on its spaces.
    if (name.size() < 3 || name.size() > 24)
        return RegisterRefusal{L::Name, "用户名长度必须3~24位,不能输入特殊字符"};
    if (!registerNameMatchesPattern(name)) return RegisterRefusal{L::Name, "请输入规范的名称"};
    if (password != repetition || password.isEmpty())
        return RegisterRefusal{L::Password, "密码不一致,请重新输入"};
    // Two units or fewer are refused, so the shortest accepted password has three.
    if (password.size() <= 2) return RegisterRefusal{L::Password, "密码长度不能小于3"};
    if (!onlyLettersAndDigits(password))
        return RegisterRefusal{L::Password, "密码不能含有空格和特殊字符"};
    return std::nullopt;
}

bool isRegisterMobileNumber(const QString& text) {
    return text.size() == 11;
}

bool isRegisterEmail(const QString& text) {
    return text.contains('@', Qt::CaseInsensitive);
}

QString captchaRequestText(int result) {
    switch (result) {
        case 0:
            return {};
        case 0x70001B:
            return "短信服务不可用";
        case 0x70001C:
            return "用户名手机号不匹配";
        case 0x700036:
            return "服务器错误";
        default:
            return "注册失败";
    }
}

std::optional<RegisterRefusal> emailRegisterRefusal(int result) {
    const RegisterLabel L = RegisterLabel::Email;
    switch (result) {
        case 0:
            return std::nullopt;
        case 0x700014:
            return RegisterRefusal{L, "用户名已经存在"};
        case 0x70001A:
            return RegisterRefusal{L, "邮箱地址错误"};
        case 0x700036:
            return RegisterRefusal{L, "服务器错误"};
        default:
            return RegisterRefusal{L, "注册失败"};
    }
}

std::optional<RegisterRefusal> mobileRegisterRefusal(int result) {
    switch (result) {
        case 0:
            return std::nullopt;
        case 0x700014:
            return RegisterRefusal{RegisterLabel::Phone, "用户名已经存在"};
        case 0x700016:
            return RegisterRefusal{RegisterLabel::Phone, "手机号码格式错误"};
        case 0x700017:
            return RegisterRefusal{RegisterLabel::Code, "验证码错误"};
        default:
            // Every non-zero result other than the three listed gets the server-error text under
            // the phone field.
            return RegisterRefusal{RegisterLabel::Phone, "服务器错误"};
    }
}

int countdownRemaining(qint64 elapsedMs) {
    // Dividing by 1000.0 keeps the fraction for lround, which rounds halves away from zero: 1,500
    // ms counts as 2 s and leaves 58.
    return kCodeCountdownSeconds - static_cast<int>(std::lround(elapsedMs / 1000.0));
}

}  // namespace qv::app
