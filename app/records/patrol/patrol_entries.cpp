// The patrol and counting screens in the main window's menu and in the demo
// walk.
#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QLabel>

#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/records/patrol/QVDateRangePanel.h"
#include "app/records/patrol/QVDetailShopPatrolController.h"
#include "app/records/patrol/QVPatrolSelectController.h"
#include "app/records/patrol/QVPedestrianCountingController.h"
#include "app/records/patrol/QVShopRoundController.h"

namespace {

constexpr int k_demo_wait_ms = 0;  // the runner's default
// How long the walk gives the history rows' pictures.
constexpr int k_demo_picture_wait_ms = 15000;

// Returns the top screen cast to T, or null when there is no navigation or the top screen is of
// another type.
template <class T>
T* top_of(qv::app::DemoContext& c) {
    return c.nav ? qobject_cast<T*>(c.nav->top()) : nullptr;
}

// Runs once during static initialisation and registers the two menu actions and the demo steps.
// Each step after the first expects the screen the previous one left on top.
const bool registered = [] {
    using qv::app::DemoContext;
    qv::app::register_entry({.kind = qv::app::EntryKind::Action,
                             .order = 600,
                             .title = QStringLiteral("巡店"),
                             .object_name = "action_shop_patrol",
                             .make = [] { return new QVShopRoundController; }});
    qv::app::register_entry({.kind = qv::app::EntryKind::Action,
                             .order = 610,
                             .title = QStringLiteral("客流统计"),
                             .object_name = "action_pedestrian_counting",
                             .make = [] { return new QVPedestrianCountingController; }});

    // Passes once loading ends with at least one count row; the note records how many rows there
    // are.
    qv::app::register_demo_step(600, "patrol-records", [](DemoContext& c) {
        auto* s = new QVShopRoundController;
        c.nav->push(s);
        const bool ok =
            c.wait_until([s] { return !s->loading() && s->countRows() > 0; }, k_demo_wait_ms);
        c.note = QStringLiteral("%1 patrol items counted").arg(s->countRows());
        return ok;
    });
    // Clicks edit and then select all, finding both by object name. It passes when the screen is
    // in edit mode.
    qv::app::register_demo_step(610, "patrol-item-manager", [](DemoContext& c) {
        auto* s = top_of<QVShopRoundController>(c);
        if (!s) return false;
        if (auto* edit = s->findChild<QAbstractButton*>(QStringLiteral("patrol_edit")))
            edit->click();
        if (auto* all = s->findChild<QAbstractButton*>(QStringLiteral("patrol_select_all")))
            all->click();
        c.note = QStringLiteral("editing, %1 selected").arg(s->selectedItems().size());
        return s->editing();
    });
    // Clicks edit again, which leaves the edit mode the previous step entered, then opens the date
    // panel. Tapping today is expected to bring up an action sheet, which is looked for under the
    // screen and under its window.
    qv::app::register_demo_step(620, "patrol-date-panel", [](DemoContext& c) {
        auto* s = top_of<QVShopRoundController>(c);
        if (!s) return false;
        if (auto* edit = s->findChild<QAbstractButton*>(QStringLiteral("patrol_edit")))
            edit->click();
        s->datePicker();
        auto* panel = s->findChild<QVDateRangePanel*>();
        if (!panel) return false;
        panel->tapDay(QDate::currentDate());
        return c.wait_until(
            [s] {
                return s->findChild<QWidget*>(QStringLiteral("action_sheet")) ||
                       s->window()->findChild<QWidget*>(QStringLiteral("action_sheet"));
            },
            k_demo_wait_ms);
    });
    qv::app::register_demo_step(630, "patrol-history", [](DemoContext& c) {
        auto* s = top_of<QVShopRoundController>(c);
        if (!s) return false;
        // Close the panel's question (cancel) before leaving; it sits on the
        // main window, wherever the screen is.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (auto* sheet : top->findChildren<qv::plat::Dialog*>(QStringLiteral("action_sheet")))
                if (sheet->isVisible()) sheet->press(0);
        s->showDetails();
        auto* h = top_of<QVDetailShopPatrolController>(c);
        // Waits for the details screen's refresh to end; ok is false when no details screen is on
        // top.
        const bool ok = h && c.wait_until([h] { return !h->refreshing(); }, k_demo_wait_ms);
        // The rows' pictures, given a while (a row without one keeps its
        // placeholder).
        auto loaded = [h] {
            int n = 0;
            for (QLabel* l : h->findChildren<QLabel*>(QStringLiteral("patrol_row_picture")))
                n += l->property("remoteImageLoaded").toBool();
            return n;
        };
        // Pictures are counted through the remoteImageLoaded property of each picture label. The
        // wait for every row's picture only shapes the note, not the step's result.
        if (h) {
            c.wait_until([&] { return loaded() == h->history().rows().size(); },
                         k_demo_picture_wait_ms);
            c.note = QStringLiteral("%1 records, %2 pictures")
                         .arg(h->history().rows().size())
                         .arg(loaded());
        }
        // With h null, ok is false and the expression short-circuits before h is used.
        return ok && !h->history().rows().empty();
    });
    // Pops the details screen to reach the patrol screen, then opens the camera picker.
    qv::app::register_demo_step(640, "patrol-camera-picker", [](DemoContext& c) {
        c.nav->pop(false);
        auto* s = top_of<QVShopRoundController>(c);
        if (!s) return false;
        s->chooseCamera();
        auto* picker = top_of<QVPatrolSelectController>(c);
        return picker != nullptr && c.wait_until([picker] { return picker->isVisible(); }, 0);
    });
    // Pops twice, removing the picker and the patrol screen, then pushes the counting screen. It
    // passes when loading ends and the chart has totals, which become the note.
    qv::app::register_demo_step(650, "pedestrian-counting", [](DemoContext& c) {
        c.nav->pop(false);
        c.nav->pop(false);
        auto* s = new QVPedestrianCountingController;
        c.nav->push(s);
        const bool ok = c.wait_until([s] { return !s->loading(); }, k_demo_wait_ms);
        c.note = s->chart().totals;
        return ok && !s->chart().totals.isEmpty();
    });
    return true;
}();

}  // namespace
