/*
 * Finds or makes the device tree screen for demo steps and brings it to the front of the
 * navigation. tree_holder looks for the stack entry that is the tree screen or a tab bar holding
 * it. demo_tree_screen pops back to that entry and selects the tab when needed, and
 * demo_back_to_tree then closes any modal screens over it.
 */
#include "tree_demo.h"

#include "QVExpandViewController.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/tab_bar_controller.h"
#include "tree_session.h"

namespace qv::tree {
namespace {

qv::plat::Screen* tree_holder(qv::plat::NavigationController* nav) {
    for (qv::plat::Screen* s : nav->stack()) {
        if (qobject_cast<QVExpandViewController*>(s)) return s;
        // A tab bar is returned rather than its tab, since only the tab bar is an entry of the
        // stack that popTo can reach.
        if (auto* tabs = qobject_cast<qv::plat::TabBarController*>(s))
            for (int i = 0; i < tabs->count(); ++i)
                if (qobject_cast<QVExpandViewController*>(tabs->screenAt(i))) return tabs;
    }
    return nullptr;
}

}  // namespace

QVExpandViewController* demo_tree_screen(qv::app::DemoContext& c) {
    if (c.nav == nullptr) return nullptr;
    qv::plat::Screen* holder = tree_holder(c.nav);
    // No tree is anywhere on the stack, so a new one with the session's rights is pushed.
    if (holder == nullptr) {
        holder = new QVExpandViewController(tree_session().deviceActor());
        c.nav->push(holder, false);
    }
    c.nav->popTo(holder, false);
    if (auto* tabs = qobject_cast<qv::plat::TabBarController*>(holder)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (auto* tree = qobject_cast<QVExpandViewController*>(tabs->screenAt(i))) {
                tabs->select(i);
                return tree;
            }
    }
    return qobject_cast<QVExpandViewController*>(holder);
}

void demo_back_to_tree(qv::app::DemoContext& c) {
    QVExpandViewController* tree = demo_tree_screen(c);
    if (tree == nullptr) return;
    // A modal flow presented by the tree screen (or its tab bar) closes too.
    for (qv::plat::Screen* s : c.nav->stack())
        if (s->presentedScreen()) s->dismiss(false);
    // A tree inside a tab bar is not itself on the stack, so the loop above may not reach what it
    // presents.
    if (tree->presentedScreen()) tree->dismiss(false);
}

}  // namespace qv::tree
