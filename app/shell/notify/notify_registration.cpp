// Alarm notifications reach the handler; the demo walk shows an alarm notification arriving while
// the tab bar is on top, then leaves the tab bar as the walk found it.
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/notify/QVPushHandler.h"

namespace qv::app {
namespace {

const bool registered = [] {
    // Every payload the application receives is announced by the handler.
    QVAppDelegate::setRemoteNotificationHandler([](const QVariantMap& payload) {
        QVPushHandler::shared().didReceiveRemoteNotification(payload);
    });
    register_demo_step(190, "alarm-notification", [](DemoContext& c) {
        auto* tabs = c.nav->find<plat::TabBarController>();
        if (!tabs) return false;
        c.nav->popTo(tabs, false);
        c.wait_until([&] { return tabs->isVisible(); }, 0);
        // The stage's first camera.
        QVPushHandler::shared().didReceiveRemoteNotification(
            {{"aps", QVariantMap{{"alert", QVariantMap{{"loc-key", "移动侦测报警"}}}}},
             {"sn", "QVDEMO0000001"},
             {"channel", 1}});
        plat::Dialog* alert = QVPushHandler::shared().notificationAlertView();
        c.note = alert ? "alert shown" : "no alert";
        return alert != nullptr && c.wait_until([&] { return alert->isVisible(); }, 0);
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
