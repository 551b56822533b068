/*
 * Maps the platform's numeric answers during password recovery to the texts the screens show, and
 * checks the reset screen's fields. In each of the three result mappings zero gives an empty
 * string and any unlisted result falls to a generic failure text.
 */
#include "app/shell/password/recovery_rules.h"

namespace qv::app {

bool isEmailContact(const QString& contact) {
    // Case-insensitivity has no effect on '@', and any position counts, so "@" alone is an e-mail
    // contact.
    return contact.contains('@', Qt::CaseInsensitive);
}

QString recoverySendText(int result, bool email) {
    switch (result) {
        case 0:
            return {};
        case 0x700015:
            return "用户名不存在";
        case 0x70001A:
            return "服务器错误";
        // For this result and the ones below it, the text depends on whether the contact was an
        // e-mail address or a mobile number.
        case 0x70001C:
            return email ? "发送信息失败" : "用户名手机号不匹配";
        case 0x700020:
            return email ? "用户名邮箱不匹配" : "发送信息失败";
        case 0x700021:
            return email ? "电子邮箱未认证" : "发送信息失败";
        case 0x700022:
            return "发送失败,邮件服务暂不可用";
        case 0x700026:
            return email ? "发送信息失败" : "手机号未认证";
        default:
            return "发送信息失败";
    }
}

QString recoveryResendText(int result, bool email) {
    switch (result) {
        case 0:
            return {};
        case 0x70001A:
            return "服务器错误";
        case 0x700022:
            return email ? "发送失败,邮件服务暂不可用" : "发送信息失败";
        default:
            return "发送信息失败";
    }
}

QString checkRecoveryReset(const QString& password, const QString& repetition,
                           const QString& code) {
    if (password.isEmpty() || repetition.isEmpty()) return "密码不能为空";
    // Runs after the emptiness check, so two characters are refused here and three pass.
    if (password.size() <= 2) return "密码长度不能小于2";
    if (password != repetition) return "密码输入不一致";
    if (code.isEmpty()) return "验证码不能为空";
    return {};
}

QString recoveryResetText(int result) {
    switch (result) {
        case 0:
            return {};
        case 0x700013:
            return "修改密码失败";
        case 0x700017:
            return "验证码错误";
        case 0x70001B:
            return "短信服务不可用";
        case 0x700027:
            return "服务器内部错误";
        default:
            return "重置密码失败";
    }
}

}  // namespace qv::app
