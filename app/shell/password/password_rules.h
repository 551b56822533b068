#pragma once
// The password change: what the fields accept, the checks before sending,
// the request envelope and the reading of the platform's reply.
#include <QByteArray>
#include <QString>

namespace qv::app {

// True when the text holds a UTF-16 unit strictly between U+4E00 and U+9FFF.
bool QV_IsChineseCharacter(const QString& text);

// What the return key does with a field's text.
enum class FieldReturnAction {
    Accept,        // take the text and move on
    Refocus,       // keep the text, the field takes the keyboard again
    ClearRefocus,  // empty the field and give it the keyboard again
    Clear,         // empty the field
};
struct FieldReturnVerdict {
    FieldReturnAction action;
    QString message;  // empty when nothing is shown
};
// The field tags: 101 old password, 102 new, 103 repetition.
FieldReturnVerdict checkPasswordField(int tag, const QString& text, const QString& newPassword);

// The checks before sending; empty when the request may go.
QString verifyPassword(const QString& oldPassword, const QString& newPassword,
                       const QString& confirm, const QString& loginPass);

// The namespace under which the platform serves its client operations: the
// same setting the SDK's own requests use (QV_SERVICE_NAMESPACE, else the
// built-in default), without a trailing slash.
QString clientServiceNamespace();

// The nine-line SOAP 1.1 envelope of "ModifyPassword". The passwords are
// written as XML text: markup characters in them are escaped.
QByteArray modifyPasswordEnvelope(const QString& oldPassword, const QString& newPassword);

// Reads the reply of the generic request (the buffer as the SDK hands it,
// starting with the CR LF of the reply header): true only when a
// "ModifyPasswordResult" element reads as true. Safe on any length.
bool readModifyPasswordReply(const char* reply, int length);

// A text read as a Boolean the way the platform's clients read it: after
// leading blanks, signs and zeros, a first character of T, t, Y, y or 1..9.
bool textBoolValue(const QString& text);

}  // namespace qv::app
