#pragma once
// Alarm notifications that reach the running application: checked against
// the signed-in account's tree and announced in one alert at a time while
// the tab bar is on top.
#include <QPointer>
#include <QVariantMap>

namespace qv::plat {
class Dialog;
}

namespace qv::app {

class QVPushHandler {
public:
    static constexpr int kAlertTag = 2;

    static QVPushHandler& shared();

    // A notification's payload, on the UI thread.
    void didReceiveRemoteNotification(const QVariantMap& payload);
    // The alert on screen, or null.
    plat::Dialog* notificationAlertView() const { return alert_.data(); }
    // The alert's buttons: "查看" (view) or "取消".
    void clicked(bool view);

private:
    QPointer<plat::Dialog> alert_;
    // The alarm's device, opened by "查看".
    QString sn_;
};

}  // namespace qv::app
