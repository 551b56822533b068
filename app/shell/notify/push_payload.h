#pragma once
// An alarm notification's payload, read key by key: a value of the wrong
// type counts as absent, so no payload can make the handler misbehave.
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::app {

struct QVPushPayload {
    // "aps" -> "alert" -> "loc-key"; empty when any step is missing or not
    // of its type.
    QString alertText;
    // Only a payload with a text to show is an alarm; a blank one is not.
    bool hasAlertText() const { return !alertText.trimmed().isEmpty(); }
    // "sn": absent when missing. A value that is there but not a non-empty
    // text is kept as malformed: it names no device of the account.
    bool snPresent = false;
    std::optional<QString> sn;
    // "channel": a number or a decimal text; 0 otherwise.
    int channel = 0;
};

QVPushPayload parsePushPayload(const QVariantMap& payload);

// Where the notification finds the application.
enum class PushTopScreen { Player, Login, TabBar, Other };

struct QVPushDecision {
    bool dismissTop = false;    // signed out away from the login screen
    bool setBadge = false;      // badge 1
    bool replaceAlert = false;  // the previous alert goes away
    bool showAlert = false;     // a new alert with `alertText`
    QString alertText;
};

// `receiving` is the account's choice to receive alarm messages (the
// settings' switch). `deviceKnown` answers whether the signed-in account's
// tree holds a serial number; it is asked only with a session and a tree.
template <typename DeviceKnown>
QVPushDecision decidePush(const QVPushPayload& p, PushTopScreen top, bool signedIn, bool receiving,
                          bool hasTree, DeviceKnown&& deviceKnown) {
    QVPushDecision d;
    // Over the live player, without an alarm text, or with alarm messages
    // switched off: nothing at all, not even the closing of a form.
    if (top == PushTopScreen::Player || !p.hasAlertText() || !receiving) return d;
    if (!signedIn) {
        d.dismissTop = top != PushTopScreen::Login;
        return d;
    }
    d.setBadge = true;
    if (p.snPresent && hasTree && (!p.sn || !deviceKnown(*p.sn))) return d;
    d.alertText = p.alertText;
    d.replaceAlert = true;
    d.showAlert = top == PushTopScreen::TabBar;
    return d;
}

}  // namespace qv::app
