#pragma once
// What the registration screens check before anything is sent, and the
// texts they show for the platform's answers.
#include <QString>
#include <optional>

namespace qv::app {

// Where a refused field's text is shown.
enum class RegisterLabel { Name, Password, Email, Phone, Code };

struct RegisterRefusal {
    RegisterLabel label;
    QString text;
    bool operator==(const RegisterRefusal&) const = default;
};

// The first screen's rules, in order; the first that fails decides.
std::optional<RegisterRefusal> checkRegisterFields(const QString& name, const QString& password,
                                                   const QString& repetition);

// The name pattern: 3 to 24 word characters or CJK ideographs U+4E00..U+9FA5,
// with word characters as the Unicode regular-expression engine reads them.
bool registerNameMatchesPattern(const QString& name);

// A mobile number is exactly 11 characters; nothing else is checked.
bool isRegisterMobileNumber(const QString& text);
// An e-mail address holds "@" (compared without regard to case).
bool isRegisterEmail(const QString& text);

// The answer to a code request: empty for success, else the red text.
QString captchaRequestText(int result);
// The answer to registration by e-mail or by mobile number.
std::optional<RegisterRefusal> emailRegisterRefusal(int result);
std::optional<RegisterRefusal> mobileRegisterRefusal(int result);

// The countdown before another code may be requested.
constexpr int kCodeCountdownSeconds = 60;
// Remaining seconds at `elapsedMs` since the start, rounded to the nearest
// whole second; below 0 the countdown is over.
int countdownRemaining(qint64 elapsedMs);

}  // namespace qv::app
