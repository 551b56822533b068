// How the user reaches the record screens: a menu action of the main window
// opens the record list of the signed-in session; and the demo walk's steps
// through the list, the search, its results and both kinds of playback.

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>

#include "app/live/player/PaintingView.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/records/playback/QVRecordListViewController.h"
#include "app/records/playback/QVRecordPlayView.h"
#include "app/records/playback/QVRemoteRecordListViewController.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {
namespace {

// Fills the list from the app delegate's local video path, device actor and expanded nodes,
// skipping null nodes and nodes without a handle. With no delegate, the screen comes back bare.
QVRecordListViewController* make_record_list() {
    QVAppDelegate* app = QVAppDelegate::sharedAppDelegate();
    auto* screen = new QVRecordListViewController;
    screen->setObjectName("QVRecordListViewController");
    if (!app) return screen;
    screen->localVideoPath = app->localVideoPath();
    screen->deviceActor = app->deviceActor();
    for (const QVObjNodePtr& n : app->expandViewArray())
        if (n && n->getNodeHandel()) screen->expandViewArray.push_back(n);
    return screen;
}

// Null when there is no navigation controller or its top screen is of another type.
template <class T>
T* top_as(DemoContext& c) {
    return c.nav ? qobject_cast<T*>(c.nav->top()) : nullptr;
}

// Runs once during static initialisation, registering the menu action and the demo steps; each
// step passes or fails by its return value.
const bool registered = [] {
    register_entry({.kind = EntryKind::Action,
                    .order = 30,
                    .title = QStringLiteral("录像"),
                    .object_name = "action_records",
                    .make = [] { return make_record_list(); }});

    // The local recordings hold what the live player's demo step recorded.
    register_demo_step(510, "record-list", [](DemoContext& c) {
        auto* list = make_record_list();
        c.nav->push(list, false);
        // Passes only once the list is visible and holds at least one local recording; the note is
        // set either way.
        const bool ok = c.wait_until([list] { return list->isVisible(); }, 0);
        c.note = QStringLiteral("%1 local recording(s)").arg(list->localRecordList().size());
        return ok && !list->localRecordList().isEmpty();
    });
    register_demo_step(520, "local-playback", [](DemoContext& c) {
        auto* list = top_as<QVRecordListViewController>(c);
        if (!list || list->localRecordList().isEmpty()) return false;
        // Selecting a row is expected to push the play view, which top_as then looks for.
        list->selectLocalRow(0);
        auto* view = top_as<QVRecordPlayView>(c);
        if (!view) return false;
        auto* slider = view->findChild<QSlider*>("myPlaySlider");
        // Done once the slider has a range and has moved, and the paint view has drawn a picture.
        return c.wait_until(
            [view, slider] {
                return slider->maximum() > 0 && slider->value() > 0 &&
                       view->paintView()->pictures() > 0;
            },
            0);
    });
    register_demo_step(530, "record-search-form", [](DemoContext& c) {
        // Logs out the play view left by the previous step, when it is on top.
        if (auto* view = top_as<QVRecordPlayView>(c)) view->logoutController();
        auto* list = top_as<QVRecordListViewController>(c);
        if (!list) return false;
        list->segAction(1);
        // Unfold the top-level groups, then search the first online device.
        for (std::size_t i = 0; i < list->remoteNodeList().size(); ++i) {
            const RecordTreeRow* r = list->remoteNodeList()[i];
            if (r->group && r->level == 1 && !r->expanded)
                list->selectRemoteRow(static_cast<int>(i));
        }
        // The recorder's first channel, through its channel sheet.
        const auto& rows = list->remoteNodeList();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            int type = 0;
            sdk_node_get_type(rows[i]->node.node, &type);
            bool online = false;
            sdk_node_is_online(rows[i]->node.node, &online);
            // Type 2 is the value record_tree_rules treats as multi-channel; only the first online
            // one is selected.
            if (type == 2 && online) {
                c.note = rows[i]->name;
                list->selectRemoteRow(static_cast<int>(i));
                break;
            }
        }
        // Presses the first button of the channel sheet when one exists; the step then waits for
        // the date form to be presented.
        if (auto* sheet = c.window->findChild<qv::plat::Dialog*>("action_sheet")) sheet->press(0);
        return c.wait_until(
            [list] { return qobject_cast<QVSelectedRecordDateView*>(list->presentedScreen()); }, 0);
    });
    register_demo_step(540, "record-results", [](DemoContext& c) {
        auto* list = top_as<QVRecordListViewController>(c);
        auto* form =
            list ? qobject_cast<QVSelectedRecordDateView*>(list->presentedScreen()) : nullptr;
        if (!form) return false;
        // Sets an early start time and checks nvsRecordButton before the search is started.
        if (auto* b = form->findChild<QPushButton*>("startTimeButton"))
            b->setText(QStringLiteral("2015-01-01 00:00:00"));
        if (auto* b = form->findChild<QPushButton*>("nvsRecordButton")) b->setChecked(true);
        form->searchBtnPressed();
        // Waits until the results screen is on top and done searching; passing needs at least one
        // recording.
        const bool ok = c.wait_until(
            [&c] {
                auto* r = top_as<QVRemoteRecordListViewController>(c);
                return r && !r->searching();
            },
            0);
        auto* r = top_as<QVRemoteRecordListViewController>(c);
        if (r) c.note = QStringLiteral("%1 recording(s)").arg(r->fileList().size());
        return ok && r != nullptr && !r->fileList().empty();
    });
    register_demo_step(550, "remote-playback", [](DemoContext& c) {
        auto* results = top_as<QVRemoteRecordListViewController>(c);
        if (!results || results->fileList().empty()) return false;
        // Opens the first result; passing needs the total-time label off its zero text and a
        // painted picture.
        results->openRow(0);
        auto* view = top_as<QVRecordPlayView>(c);
        if (!view) return false;
        auto* total = view->findChild<QLabel*>("labTotal_timecost");
        return c.wait_until(
            [view, total] {
                return total->text() != QStringLiteral("00:00:00") &&
                       view->paintView()->pictures() > 0;
            },
            0);
    });
    return true;
}();

}  // namespace
}  // namespace qv::app
