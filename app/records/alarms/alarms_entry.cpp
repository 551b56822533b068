// How the user reaches the alarm and message lists (a menu action of the
// main window) and the alarm sound choice; and their demo steps.

#include "app/records/alarms/alarms_entry.h"

#include <QLabel>
#include <QListWidget>

#include "app/platform/app_paths.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/plist.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {

QVNotificationViewController* make_notification_screen() {
    auto* screen = new QVNotificationViewController;
    screen->setObjectName("QVNotificationViewController");
    if (QVAppDelegate* app = QVAppDelegate::sharedAppDelegate()) {
        // The screen asks the session at every call, so a session
        // re-established meanwhile serves it too.
        screen->session = &app->session();
        screen->deviceActor = app->deviceActor();
        // Unread alarms set the application's one badge, which the tab bar
        // shows; none left clears it.
        QPointer<QVAppDelegate> owner(app);
        screen->badge = [owner](bool set) {
            if (owner) owner->setApplicationIconBadgeNumber(set ? 1 : 0);
        };
    }
    return screen;
}

// The sound choice for the signed-in account: it starts from the session's
// notification profile and hands a pick back to it, so the settings switch
// and the logout, which write the session's profile, keep the pick.
QVAlarmChoiceController* make_alarm_choice_screen() {
    auto* screen = new QVAlarmChoiceController;
    screen->setObjectName("QVAlarmChoiceController");
    screen->soundsDir = alarm_sounds_dir();
    if (QVAppDelegate* app = QVAppDelegate::sharedAppDelegate()) {
        // The launch forms the path; before it, the same file by its name.
        screen->notificationFilePath = app->notificationFilePath().isEmpty()
                                           ? qv::plat::document_plist("notificationfile")
                                           : app->notificationFilePath();
        screen->profile = app->notificationProfile();
        QPointer<QVAppDelegate> owner(app);
        screen->profileChanged = [owner](const QStringList& profile) {
            if (owner) owner->setNotificationProfile(profile);
        };
    }
    return screen;
}

namespace {

// How long the walk gives the rows' pictures.
constexpr int k_demo_picture_wait_ms = 15000;

std::size_t pictures_loaded(QVNotificationViewController* screen) {
    std::size_t n = 0;
    for (QLabel* l : screen->findChildren<QLabel*>(QStringLiteral("cellDevImage")))
        n += l->property("remoteImageLoaded").toBool();
    return n;
}

template <class T>
T* top_as(DemoContext& c) {
    return c.nav ? qobject_cast<T*>(c.nav->top()) : nullptr;
}

// Back to the screen the walk started its own screens from.
void back_to_main(DemoContext& c) {
    while (c.nav && c.nav->stack().size() > 2) c.nav->pop(false);
}

const bool registered = [] {
    register_entry({.kind = EntryKind::Action,
                    .order = 31,
                    .title = QStringLiteral("报警消息"),
                    .object_name = "action_alarms",
                    .make = [] { return make_notification_screen(); }});
    // The settings' sound row opens the choice by this entry's name.
    register_entry({.kind = EntryKind::Action,
                    .order = 81,
                    .title = QStringLiteral("个性推送铃音"),
                    .object_name = entry_name::alarm_sound,
                    .make = [] { return make_alarm_choice_screen(); }});

    register_demo_step(560, "alarm-list", [](DemoContext& c) {
        back_to_main(c);
        auto* screen = make_notification_screen();
        c.nav->push(screen, false);
        const bool ok = c.wait_until(
            [screen] { return screen->busy() == 0 && !screen->allAlarmInfoList().empty(); }, 0);
        // The rows' pictures, given a while; a row without one keeps its
        // placeholder, which the screenshot then shows.
        c.wait_until(
            [screen] { return pictures_loaded(screen) == screen->allAlarmInfoList().size(); },
            k_demo_picture_wait_ms);
        c.note = QStringLiteral("%1 alarm(s), %2 picture(s), %3 message(s)")
                     .arg(screen->allAlarmInfoList().size())
                     .arg(pictures_loaded(screen))
                     .arg(screen->allSystemInfoList().size());
        return ok;
    });
    register_demo_step(562, "alarm-picture", [](DemoContext& c) {
        auto* screen = top_as<QVNotificationViewController>(c);
        if (!screen || screen->allAlarmInfoList().empty()) return false;
        auto* first = screen->findChild<QLabel*>(QStringLiteral("cellDevImage"));
        screen->openAlarmPicture(0, first ? first->pixmap().toImage() : QImage());
        const bool ok = c.wait_until(
            [screen] {
                return screen->pictureViewer() && screen->pictureViewer()->fullPictureShown() &&
                       screen->allAlarmInfoList()[0].is_read != 0 && screen->busy() == 0;
            },
            k_demo_picture_wait_ms);
        c.note = QStringLiteral("alarm %1 read: %2")
                     .arg(screen->allAlarmInfoList()[0].alert_id)
                     .arg(screen->allAlarmInfoList()[0].is_read != 0);
        return ok;
    });
    register_demo_step(565, "system-messages", [](DemoContext& c) {
        auto* screen = top_as<QVNotificationViewController>(c);
        if (!screen) return false;
        if (auto* viewer = screen->pictureViewer()) viewer->dismiss();
        screen->btnSystemInfoSelected();
        return c.wait_until(
            [screen] { return screen->busy() == 0 && !screen->allSystemInfoList().empty(); }, 0);
    });
    register_demo_step(570, "alarm-sound", [](DemoContext& c) {
        back_to_main(c);
        if (QVAppDelegate* app = QVAppDelegate::sharedAppDelegate()) {
            // The account's profile as the login makes it when alarms are
            // received.
            const QString user = app->loginUserName();
            if (app->notificationProfile().size() < 4)
                app->setNotificationProfile({user, "1", QStringLiteral("叮咚"), "1"});
        }
        auto* screen = make_alarm_choice_screen();
        c.nav->push(screen, false);
        const bool ok = c.wait_until([screen] { return screen->choice() != nullptr; }, 0);
        screen->pickRow(2);
        return ok && screen->choice()->rows().size() >= 4;
    });
    return true;
}();

}  // namespace
}  // namespace qv::app
