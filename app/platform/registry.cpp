/*
 * Holds the process-wide registries that areas fill from static registrars: tab and menu entries,
 * demo steps, the login screen factory and the launch options. Registration appends without
 * sorting. The readers copy and stable-sort by order, so equal orders keep registration order,
 * which across translation units follows static initialisation order.
 */
#include "app/platform/registry.h"

#include <algorithm>

namespace qv::app {
namespace {

// Function-local so registrars in any translation unit find them made.
std::vector<Entry>& all_entries() {
    static std::vector<Entry> list;
    return list;
}
std::vector<DemoStepEntry>& all_steps() {
    static std::vector<DemoStepEntry> list;
    return list;
}
std::function<qv::plat::Screen*()>& login_factory() {
    static std::function<qv::plat::Screen*()> f;
    return f;
}

}  // namespace

void register_entry(Entry entry) {
    all_entries().push_back(std::move(entry));
}

std::vector<Entry> entries(EntryKind kind) {
    std::vector<Entry> out;
    for (const Entry& e : all_entries())
        if (e.kind == kind) out.push_back(e);
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return out;
}

// This is a linear search. The first Action with a make function and this objectName wins, so a
// duplicate registered later is never returned.
std::optional<Entry> find_action(std::string_view object_name) {
    for (const Entry& e : all_entries())
        if (e.kind == EntryKind::Action && e.make &&
            e.object_name == QLatin1String(object_name.data(), qsizetype(object_name.size())))
            return e;
    return std::nullopt;
}

void register_login_screen(std::function<qv::plat::Screen*()> make) {
    login_factory() = std::move(make);
}

std::function<qv::plat::Screen*()> login_screen_factory() {
    return login_factory();
}

void register_demo_step(int order, std::string name, DemoStep step) {
    all_steps().push_back({order, std::move(name), std::move(step)});
}

std::vector<DemoStepEntry> demo_steps() {
    // The list is copied before sorting, so the stored list keeps registration order and later
    // registrations still append to it.
    std::vector<DemoStepEntry> out = all_steps();
    std::stable_sort(out.begin(), out.end(), [](const DemoStepEntry& a, const DemoStepEntry& b) {
        return a.order < b.order;
    });
    return out;
}

}  // namespace qv::app

namespace qv::app {

LaunchOptions& launch_options() {
    static LaunchOptions options;
    return options;
}

}  // namespace qv::app
