// Alarm notifications reach the handler; the demo walk sends an alarm
// through the application's notification socket while the device tab is on
// top and shows the alert, then closes it and leaves the first tab selected.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QTabBar>

#include "app/platform/demo_input.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/notify/QVPushHandler.h"

namespace qv::app {
namespace {

// The stage's first camera raises a motion alarm.
constexpr char k_demo_alarm_text[] = "移动侦测报警 Door";
constexpr char k_demo_alarm_sn[] = "QVDEMO0000001";

QByteArray demo_alarm_payload() {
    const QJsonObject alert{{"loc-key", QString::fromUtf8(k_demo_alarm_text)}};
    const QJsonObject payload{
        {"aps", QJsonObject{{"alert", alert}}}, {"channel", 0}, {"sn", k_demo_alarm_sn}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

const bool registered = [] {
    // Every payload the application receives is announced by the handler.
    QVAppDelegate::setRemoteNotificationHandler([](const QVariantMap& payload) {
        QVPushHandler::shared().didReceiveRemoteNotification(payload);
    });
    register_demo_step(190, "alarm-notification", [](DemoContext& c) {
        auto* tabs = c.nav->find<plat::TabBarController>();
        QVAppDelegate* app = QVAppDelegate::sharedAppDelegate();
        if (!tabs || !app) {
            c.note = QStringLiteral("not signed in");
            return false;
        }
        c.nav->popTo(tabs, false);
        // The device tab, clicked as the user leaves the window on it.
        if (!plat::click_tab(tabs->findChild<QTabBar*>("tab_bar"),
                             tabs->indexOfTag(tab_tag::devices))) {
            c.note = QStringLiteral("the device tab could not be selected");
            return false;
        }
        // The alarm arrives as a bridge delivers it: through the socket the
        // application listens on.
        const QString path = app->notificationSocketPath();
        if (path.isEmpty()) {
            c.note = QStringLiteral("alarm notifications are off");
            return false;
        }
        QLocalSocket bridge;
        bridge.connectToServer(path);
        c.wait_until([&] { return bridge.state() != QLocalSocket::ConnectingState; }, 0);
        if (bridge.state() != QLocalSocket::ConnectedState) {
            c.note = QStringLiteral("no connection to %1").arg(path);
            return false;
        }
        bridge.write(demo_alarm_payload());
        // The application closes the connection once it has read the payload.
        if (!c.wait_until([&] { return bridge.state() == QLocalSocket::UnconnectedState; }, 0)) {
            c.note = QStringLiteral("the payload was not taken");
            return false;
        }
        plat::Dialog* alert = nullptr;
        QLabel* message = nullptr;
        c.wait_until(
            [&] {
                alert = QVPushHandler::shared().notificationAlertView();
                message = alert ? alert->findChild<QLabel*>("alert_message") : nullptr;
                return alert != nullptr && alert->isVisible() && message != nullptr;
            },
            0);
        if (message == nullptr) {
            c.note = QStringLiteral("no alert");
            return false;
        }
        c.note = QStringLiteral("alert shown over the device tab: %1").arg(message->text());
        return message->text() == QString::fromUtf8(k_demo_alarm_text);
    });
    // Back to the tab bar's first tab, the alert closed, for the steps that
    // follow.
    register_demo_step(199, "tab-bar", [](DemoContext& c) {
        if (plat::Dialog* alert = QVPushHandler::shared().notificationAlertView()) alert->press(0);
        auto* tabs = c.nav->find<plat::TabBarController>();
        if (!tabs) return false;
        c.nav->popTo(tabs, false);
        tabs->select(0);
        return c.wait_until(
            [&] { return tabs->isVisible() && !QVPushHandler::shared().notificationAlertView(); },
            0);
    });
    return true;
}();

}  // namespace
}  // namespace qv::app
