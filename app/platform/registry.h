#pragma once
// How an area of the application joins the main window and the demo walk
// without editing shared files: a static registrar in the area's own source
// file calls these before main() runs.
//
//   namespace {
//   const bool registered = [] {
//       qv::app::register_entry({.kind = qv::app::EntryKind::Tab, .order = 10,
//                                .title = "设备", .object_name = "tab_devices",
//                                .make = [] { return new MyTreeScreen; }});
//       qv::app::register_demo_step(200, "device-tree", [](qv::app::DemoContext& c) {
//           ...bring the screen up, return c.wait_until([] { return ready; });
//       });
//       return true;
//   }();
//   }

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMainWindow;

namespace qv::plat {
class NavigationController;
class Screen;
}  // namespace qv::plat

namespace qv::app {

enum class EntryKind {
    // An item of the tab bar pushed after sign-in; make() is its screen.
    Tab,
    // A menu action of the main window; make() is pushed (or presented when
    // modal) on the root navigation, or over the screen presented last in
    // the window while one is.
    Action,
};

struct Entry {
    EntryKind kind = EntryKind::Tab;
    int order = 0;  // tabs and actions appear by order
    QString title;
    QString object_name;  // the tab's or the action's objectName
    int tag = 0;          // the tab item's tag
    std::function<qv::plat::Screen*()> make;
    bool modal = false;         // actions: present instead of push
    bool needs_session = true;  // actions: only enabled while signed in
};

void register_entry(Entry entry);
// Sorted by order (registration order among equals).
std::vector<Entry> entries(EntryKind kind);

// Entries that a screen of one area opens from another area's registration.
// The registration and every lookup name the entry through one of these
// constants, so a lookup cannot miss its screen by a spelling of its own.
namespace entry_name {
// The cameras of the local network: the login screen's 局域网设备.
inline constexpr char lan_devices[] = "action_lan_devices";
// The alarm sound: the settings' sound row.
inline constexpr char alarm_sound[] = "QVAlarmChoiceController";
}  // namespace entry_name
// The tags of the tab bar's items, which their registrations give and the
// screens that select a tab look for.
namespace tab_tag {
inline constexpr int devices = 100;   // 设备: the device tree
inline constexpr int settings = 102;  // 设置
}  // namespace tab_tag
// Every name above: each must resolve in the application.
inline constexpr const char* k_looked_up_entries[] = {entry_name::lan_devices,
                                                      entry_name::alarm_sound};
// The registered action entry of that name that can make its screen, or
// nothing.
std::optional<Entry> find_action(std::string_view object_name);

// The screen at the root of the navigation (the login screen). The last
// registration wins; without one the application shows a placeholder.
void register_login_screen(std::function<qv::plat::Screen*()> make);
std::function<qv::plat::Screen*()> login_screen_factory();

// What a demo step gets.
struct DemoContext {
    QMainWindow* window = nullptr;
    qv::plat::NavigationController* nav = nullptr;  // the root navigation
    QString output_dir;                             // run-output/screens
    // Processes events until pred holds or timeout_ms passed; pred's result.
    std::function<bool(std::function<bool()> pred, int timeout_ms)> wait_until;
    // A line the runner prints after the step's name (what it showed).
    QString note;
};
// True when the screen is up and ready for its screenshot.
using DemoStep = std::function<bool(DemoContext&)>;

// Steps run in order; the runner saves "<order>-<name>.png" after each.
void register_demo_step(int order, std::string name, DemoStep step);
struct DemoStepEntry {
    int order;
    std::string name;
    DemoStep step;
};
std::vector<DemoStepEntry> demo_steps();

}  // namespace qv::app

namespace qv::app {

// What the command line asked for, read by the screens that care (the login
// screen fills in the user's name).
struct LaunchOptions {
    QString user;         // --user
    QString password;     // --password (only the demo signs in with it)
    bool demo = false;    // --demo
    QString screens_dir;  // --demo <dir>
};
LaunchOptions& launch_options();

}  // namespace qv::app
