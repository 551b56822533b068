/*
 * Turns a remote alarm payload into at most one alert. The parsed payload, the top screen, whether
 * a server, alarm delivery and a tree are present, and a lookup of the serial in the current tree
 * feed decidePush. Its decision is applied in order: dismiss the top screen, set the badge, drop
 * the previous alert, then show the new one. The alert's button press reaches clicked, which opens
 * the remembered device or starts a login.
 */
#include "app/shell/notify/QVPushHandler.h"

#include "app/platform/dialogs.h"
#include "app/platform/toast.h"
#include "app/shell/notify/push_payload.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {

QVPushHandler& QVPushHandler::shared() {
    // A function-local static, built once on first use and shared by every caller.
    static QVPushHandler handler;
    return handler;
}

void QVPushHandler::didReceiveRemoteNotification(const QVariantMap& payload) {
    const QVPushPayload p = parsePushPayload(payload);
    const QVTreePtr tree = currentTree();
    const QVPushDecision d = decidePush(
        p, pushTopScreen(), currentServer() != nullptr, receivesAlarmMessages(), tree != nullptr,
        [tree](const QString& sn) {
            // The UTF-8 bytes stay alive in text while the SDK reads the pointer from constData.
            const QByteArray text = sn.toUtf8();
            sdk_node_handle node = nullptr;
            return sdk_tree_find_by_sn(handle_of(tree), text.constData(), &node) == SDK_OK &&
                   node != nullptr;
        });
    // Dismissing ends the handling, so no badge or alert follows.
    if (d.dismissTop) {
        dismissTopScreen();
        return;
    }
    if (d.setBadge) setApplicationBadge(1);
    if (d.replaceAlert && alert_) {
        alert_->hide();
        alert_->deleteLater();
        alert_.clear();
    }
    if (!d.showAlert) return;
    // An absent serial leaves sn_ empty, and "查看" then opens no device.
    sn_ = p.sn.value_or(QString());
    plat::AlertContent content;
    content.title = "提示";
    content.message = d.alertText;
    content.cancel = "取消";
    content.others = {"查看"};
    content.tag = kAlertTag;
    // With a cancel button it is index 0, and "查看" index 1.
    alert_ = plat::show_alert(toastParent(), content, [this](int index) { clicked(index == 1); });
}

void QVPushHandler::clicked(bool view) {
    // Cleared before any branch, so notificationAlertView reports no alert after either button.
    alert_.clear();
    if (!view) return;
    if (currentServer()) {
        if (pushTopScreen() == PushTopScreen::Player) {
            showPostAlertMessage("正在播放视频，请退出后再查看报警信息");
            return;
        }
        // The device list opens the alarm's device when it appears.
        if (!sn_.isEmpty()) openDeviceFromNotification(sn_);
        return;
    }
    // With no server, "查看" acts only while the login screen is on top.
    if (pushTopScreen() == PushTopScreen::Login) loginFromNotification();
}

}  // namespace qv::app
