/*
 * Forms the set-up text from the network name and password, and checks the form's fields before it
 * is formed.
 */
#include "wifi_setup_text.h"

namespace qv::wifi {

QByteArray setup_text(const QString& ssid, const QString& password) {
    QByteArray text("\"S:");
    text += ssid.toUtf8();
    text += "\nP:";
    text += password.toUtf8();
    text += "\n\"";
    return text;
}

std::optional<QString> wifi_form_error(const QString& ssid, const QString& password) {
    if (ssid.isEmpty()) return QStringLiteral("请确认手机接入了wifi网络");
    // size() counts UTF-16 units, not bytes, and both limits are accepted: 8 and 24 pass, 7 and 25
    // fail.
    if (password.size() < k_password_min || password.size() > k_password_max)
        return QStringLiteral("wifi密码长度应为8--24位");
    return std::nullopt;
}

}  // namespace qv::wifi
