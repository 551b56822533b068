// The traffic statistics screen in the window's menu, and in the demo walk.
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/traffic/QVNetStatisticsView.h"
#include "app/shell/traffic/QVTrafficService.h"

namespace qv::app {
namespace {

// Runs during this unit's static initialisation; the value only forces the lambda to run.
const bool registered = [] {
    // Counting starts with the launch and follows the life cycle.
    QVAppDelegate::setTrafficHooks(
        {.initNetStatistics = [] { QVTrafficService::shared().initNetStatistics(); },
         .rebase = [] { QVTrafficService::shared().rebase(); },
         .startTimer = [] { QVTrafficService::shared().StartnetstatisticsTimer(); },
         .stopTimer = [] { QVTrafficService::shared().StopnetstatisticsTimer(); }});
    // needs_session is false, so the screen opens without a session.
    register_entry({.kind = EntryKind::Action,
                    .order = 70,
                    .title = "流量统计",
                    .object_name = "QVNetStatisticsView",
                    .make = [] { return new QVNetStatisticsView(QVTrafficService::shared()); },
                    .needs_session = false});
    register_demo_step(140, "traffic", [](DemoContext& c) {
        // When a tab bar is in the stack, the step pops back to it without animation before
        // pushing.
        if (auto* tabs = c.nav->find<plat::TabBarController>()) c.nav->popTo(tabs, false);
        // Each run builds a new view on the shared service, so it shows the same counts as the
        // menu's screen.
        auto* screen = new QVNetStatisticsView(QVTrafficService::shared());
        c.nav->push(screen, false);
        // The step completes once the pushed screen is visible.
        return c.wait_until([&] { return screen->isVisible(); }, 0);
    });
    return true;
}();

}  // namespace
}  // namespace qv::app
