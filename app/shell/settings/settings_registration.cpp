// The settings tab of the tab bar, the settings detail screen in the
// window's menu, and the demo walk through settings, about, password change
// and the detail screen.
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/password/QVPasswordModidyController.h"
#include "app/shell/settings/QVAboutView.h"
#include "app/shell/settings/QVSettingController.h"
#include "app/shell/settings/QVSettingViewController.h"

namespace qv::app {
namespace {

// Brings the tab bar back on top with the settings tab selected.
plat::TabBarController* settingsTab(DemoContext& c) {
    auto* tabs = c.nav->find<plat::TabBarController>();
    if (!tabs) return nullptr;
    c.nav->popTo(tabs, false);
    const int index = tabs->indexOfTag(tab_tag::settings);
    if (index < 0) return nullptr;
    tabs->select(index);
    return tabs;
}

template <class S>
bool pushFromSettings(DemoContext& c) {
    if (!settingsTab(c)) return false;
    auto* screen = new S;
    c.nav->push(screen, false);
    return c.wait_until([&] { return screen->isVisible(); }, 0);
}

const bool registered = [] {
    register_entry({.kind = EntryKind::Tab,
                    .order = 20,
                    .title = "设置",
                    .object_name = "QVSettingController",
                    .tag = tab_tag::settings,
                    .make = [] { return new QVSettingController; }});
    register_entry({.kind = EntryKind::Action,
                    .order = 80,
                    .title = "设置详情",
                    .object_name = "QVSettingViewController",
                    .make = [] { return new QVSettingViewController; }});
    register_demo_step(100, "settings", [](DemoContext& c) {
        plat::TabBarController* tabs = settingsTab(c);
        return tabs && c.wait_until([&] { return tabs->selectedScreen()->isVisible(); }, 0);
    });
    register_demo_step(110, "about", pushFromSettings<QVAboutView>);
    register_demo_step(120, "password-change", pushFromSettings<QVPasswordModidyController>);
    register_demo_step(130, "settings-detail", pushFromSettings<QVSettingViewController>);
    return true;
}();

}  // namespace
}  // namespace qv::app
