#pragma once
// Password recovery: the kind of contact, the texts of the platform's
// answers and the rules of the new password.
#include <QString>

namespace qv::app {

// A contact holding "@" anywhere is an e-mail address; anything else is a
// mobile number.
bool isEmailContact(const QString& contact);

// The answer to the first screen's send (and the second screen's resend):
// empty for success, else the text for the contact's kind.
QString recoverySendText(int result, bool email);
// The second screen's resend differs from the first screen's send.
QString recoveryResendText(int result, bool email);

// The reset screen's rules, in order; empty when all pass. A new password
// of two characters or fewer is refused.
QString checkRecoveryReset(const QString& password, const QString& repetition, const QString& code);
// The answer to the reset by mobile number: empty for success.
QString recoveryResetText(int result);

}  // namespace qv::app
