// The live player in the main window's menu and in the demo walk: it opens
// on the first online camera of the session's tree.

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "app/live/player/PaintingView.h"
#include "app/live/player/player_engine.h"
#include "app/live/player/player_entry.h"
#include "app/live/tree/player_hook.h"
#include "app/platform/demo_input.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/toast.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::player {
namespace {

// Returns 0 without an app delegate, so the player then gets an empty rights mask.
int64_t session_rights() {
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    return d ? d->deviceActor() : 0;
}

// Returns null when no device qualifies. Otherwise the found position is passed on, so
// make_node_player does not search by node.
QVPlayerViewController* open_first_camera(bool with_channels, int skip = 0) {
    const first_camera c = find_first_online_camera(with_channels, skip);
    if (!c.node) return nullptr;
    return make_node_player(c.node, c.channel, session_rights(), c.position);
}

// Fields are read by position: sn, ip, port, name, channel count, channel names. A list of fewer
// than six gives a default entry, and a non-numeric count reads as 0 through toInt.
lan_device_entry lan_entry_of(const QStringList& e) {
    lan_device_entry out;
    if (e.size() < 6) return out;
    out.sn = e[0];
    out.ip = e[1];
    out.port = e[2];
    out.name = e[3];
    out.channel_count = e[4].toInt();
    out.channel_names = e[5];
    return out;
}

// The device screens open the player through their hook.
void install_player_factory() {
    // A request with a local-network entry takes precedence over a node. A request with neither
    // returns null, so no screen opens.
    qv::live::set_player_factory([](const qv::live::PlayerRequest& r) -> qv::plat::Screen* {
        if (!r.lanEntry.isEmpty()) {
            std::vector<lan_device_entry> all;
            for (const QStringList& e : r.lanTotal) all.push_back(lan_entry_of(e));
            return make_lan_player(lan_entry_of(r.lanEntry), r.channel, std::move(all));
        }
        if (!r.node) return nullptr;
        return make_node_player(r.node, r.channel, r.deviceActor, r.devCurindex);
    });
}

// A player counts as playing when its drawing view has shown at least one picture and the loading
// cover is hidden. A null player is not playing.
bool playing(QVPlayerViewController* p) {
    return p && p->paintView()->pictures() > 0 && !p->findChild<QWidget*>("coverView")->isVisible();
}

// Leaves the player on top, if one is, and waits until it is gone.
void close_player(qv::app::DemoContext& c) {
    // Only a player on top of the navigation is closed; any other screen is left as it is.
    auto* p = qobject_cast<QVPlayerViewController*>(c.nav->top());
    if (!p) return;
    // This is a weak reference, so waiting does not keep the engine alive. The second wait ends
    // only once every owner has released it.
    std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
    p->engine().go_back();
    c.wait_until([&] { return c.nav->top() != p; }, 0);
    c.wait_until([&] { return engine.expired(); }, 0);
}

// Everything registers as a side effect of initialising this constant: the menu entry and the demo
// steps.
const bool registered = [] {
    qv::app::register_entry({.kind = qv::app::EntryKind::Action,
                             .order = 400,
                             .title = QStringLiteral("实时视频"),
                             .object_name = "action_live_player",
                             .make = []() -> qv::plat::Screen* {
                                 // Cameras without channels are tried first, then recorders. The
                                 // toast appears only when both searches find nothing.
                                 QVPlayerViewController* p = open_first_camera(false);
                                 if (!p) p = open_first_camera(true);
                                 if (!p) qv::plat::show_toast(QStringLiteral("没有在线的设备"));
                                 return p;
                             }});
    // A camera of the local-network list the step before left on top,
    // opened as the user opens it: its row clicked. The first camera of one
    // channel opens at once, without the channel sheet.
    qv::app::register_demo_step(225, "lan-live-player", [](qv::app::DemoContext& c) {
        // Takes the first button whose object name starts with "lan_row_" and whose text starts
        // with the dot mark. Later matches are ignored.
        QPushButton* row = nullptr;
        if (qv::plat::Screen* list = c.nav->top())
            for (QPushButton* b : list->findChildren<QPushButton*>())
                if (row == nullptr && b->objectName().startsWith("lan_row_") &&
                    b->text().startsWith(QStringLiteral("●")))
                    row = b;
        // A false from click_button, including when no row was found, ends the step with a note.
        if (!qv::plat::click_button(row)) {
            c.note = QStringLiteral("no camera of one channel in the local-network list");
            return false;
        }
        QVPlayerViewController* p = nullptr;
        c.wait_until(
            [&] {
                // The wait ends when the player on top is playing or shows its alert. The step
                // then succeeds only if it is playing.
                p = qobject_cast<QVPlayerViewController*>(c.nav->top());
                return playing(p) || (p && p->findChild<QWidget*>("QVAlertView") != nullptr);
            },
            0);
        c.note = p ? p->findChild<QLabel*>("labelTitel")->text() : QStringLiteral("no player");
        return playing(p);
    });
    qv::app::register_demo_step(227, "lan-live-player-closed", [](qv::app::DemoContext& c) {
        close_player(c);
        // Passes when some screen other than a player is on top and that screen becomes visible.
        return c.nav->top() != nullptr &&
               qobject_cast<QVPlayerViewController*>(c.nav->top()) == nullptr &&
               c.wait_until([&c] { return c.nav->top()->isVisible(); }, 0);
    });
    qv::app::register_demo_step(400, "live-player", [](qv::app::DemoContext& c) {
        // The first online camera that plays: one the session cannot reach
        // shows the network alert, and the next one is tried.
        for (int skip = 0;; ++skip) {
            // skip grows by one for each camera that raised the alert, so each round opens the
            // next qualifying camera. The loop ends only with a playing camera or when no camera
            // is left.
            QVPlayerViewController* p = open_first_camera(false, skip);
            if (!p) {
                c.note += "no online camera played";
                return false;
            }
            // This step pushes the player itself, without animation.
            c.nav->push(p, false);
            c.wait_until(
                [&] { return playing(p) || p->findChild<QWidget*>("QVAlertView") != nullptr; }, 0);
            const QString title = p->findChild<QLabel*>("labelTitel")->text();
            if (playing(p)) {
                c.note += title;
                return true;
            }
            // The failed camera's title goes into the note, and its player is closed before the
            // next try.
            c.note += title + " (网络异常!) ";
            close_player(c);
        }
    });
    qv::app::register_demo_step(410, "live-player-channel", [](qv::app::DemoContext& c) {
        close_player(c);
        // Whatever player step 400 left on top is closed first. Unlike step 400, this step does
        // not stop at an alert: it waits for playing only.
        QVPlayerViewController* p = open_first_camera(true);
        if (!p) {
            c.note = "no online camera with channels";
            return false;
        }
        c.nav->push(p, false);
        const bool ok = c.wait_until([&] { return playing(p); }, 0);
        c.note = p->findChild<QLabel*>("labelTitel")->text();
        return ok;
    });
    qv::app::register_demo_step(420, "live-player-swipe", [](qv::app::DemoContext& c) {
        auto* p = qobject_cast<QVPlayerViewController*>(c.nav->top());
        if (!p) return false;
        const QString before = p->findChild<QLabel*>("labelTitel")->text();
        // The picture count is taken before the swipe. Success needs a new title, more pictures
        // and a hidden cover, so a swipe that keeps the old stream does not pass.
        const int pictures = p->paintView()->pictures();
        p->swipe(true);
        const bool ok = c.wait_until(
            [&] {
                return p->findChild<QLabel*>("labelTitel")->text() != before &&
                       p->paintView()->pictures() > pictures &&
                       !p->findChild<QWidget*>("coverView")->isVisible();
            },
            0);
        c.note = before + " -> " + p->findChild<QLabel*>("labelTitel")->text();
        return ok;
    });
    // A few seconds recorded into the local recordings, which the record
    // list's steps play back.
    qv::app::register_demo_step(430, "live-player-recording", [](qv::app::DemoContext& c) {
        auto* p = qobject_cast<QVPlayerViewController*>(c.nav->top());
        auto* record = p ? p->findChild<QPushButton*>("btnRecord") : nullptr;
        if (!record) return false;
        // The first picture can come before the device's rights and
        // information have enabled the controls.
        if (!c.wait_until([&] { return record->isEnabled(); }, 0)) {
            c.note = QStringLiteral("the record button stayed disabled");
            return false;
        }
        record->click();
        const bool ok = c.wait_until([&] { return p->engine().recorded_seconds() >= 3; }, 0);
        // The second click stops recording whether or not three seconds were reached. The step
        // still waits for the engine to report that recording has stopped.
        record->click();
        c.note = QStringLiteral("%1 s recorded").arg(p->engine().recorded_seconds());
        return ok && c.wait_until([&] { return !p->engine().recording(); }, 0);
    });
    qv::app::register_demo_step(499, "live-player-closed", [](qv::app::DemoContext& c) {
        // Passes once the player has gone and a visible screen that is not a player is on top.
        close_player(c);
        return c.wait_until(
            [&c] {
                return c.nav->top() != nullptr &&
                       qobject_cast<QVPlayerViewController*>(c.nav->top()) == nullptr &&
                       c.nav->top()->isVisible();
            },
            0);
    });
    return true;
}();

}  // namespace
}  // namespace qv::player

namespace {
// Once the application object exists, after every static initialiser ran.
void install_player_factory_at_start() {
    qv::player::install_player_factory();
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(install_player_factory_at_start)
