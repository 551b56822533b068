/*
 * Makes one tab per registered tab entry, in the order entries() gives them, with no icon.
 */
#include "app/platform/main_tabs.h"

#include "app/platform/registry.h"

namespace qv::app {

qv::plat::TabBarController* make_main_tab_bar() {
    auto* tabs = new qv::plat::TabBarController;
    for (const Entry& e : entries(EntryKind::Tab)) {
        qv::plat::Screen* screen = e.make ? e.make() : nullptr;
        // An entry without a factory, or whose factory gives null, adds no tab; the entry's name
        // only fills a screen that has none.
        if (screen == nullptr) continue;
        if (!e.object_name.isEmpty() && screen->objectName().isEmpty())
            screen->setObjectName(e.object_name);
        tabs->addItem(screen, e.title, {}, e.tag);
    }
    return tabs;
}

}  // namespace qv::app
