/*
 * The group-list screen is a DeviceRowsScreen in GroupList mode: its rows and group go to the
 * shared rows controller, and the table is reloaded after each change. At load time it registers
 * its factory in screen_links and a demo step that opens the account's first group.
 */
#include "QVDevListController.h"

#include <QPushButton>

#include "app/live/tree/QVExpandViewController.h"
#include "app/live/tree/node_text.h"
#include "app/live/tree/screen_links.h"
#include "app/live/tree/tree_demo.h"
#include "app/live/tree/tree_rows.h"
#include "app/live/tree/tree_session.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/ui_thread.h"

using namespace qv::tree;

QVDevListController::QVDevListController(int64_t actor, QWidget* parent)
    : DeviceRowsScreen(RowsMode::GroupList, actor, parent) {
    setObjectName("QVDevListController");
    setTitle(QStringLiteral("设备列表"));
}

void QVDevListController::initDevArray(std::vector<QVObjNodePtr> rows) {
    controller().initDevArray(std::move(rows));
    reloadTable();
}

void QVDevListController::setGroup(const QVNodeRef& group) {
    controller().setGroup(group);
}

void QVDevListController::setMynode(const QVNodeRef& node) {
    // Reset first, so an empty reference also clears an id kept before.
    my_node_id_.reset();
    if (node) my_node_id_ = node_id(node.node);
}

QVNodeRef QVDevListController::mynode() const {
    if (!my_node_id_) return {};
    // Looked up again on every call, so the group comes from whatever tree the session holds now.
    const QVObjNodePtr group = tree_session().group(*my_node_id_);
    return group ? group->node() : QVNodeRef{};
}

void QVDevListController::afterDelete(const DeleteTarget& target, int result) {
    // A refused unbind leaves the camera in the account: its row stays.
    if (result == 0) {
        // Only the deleted node leaves the rows; the rest of the list is not rebuilt.
        controller().removeNode(target.node);
        reloadTable();
    }
}

void QVDevListController::collectionsChanged() {
    // A false rebuild means the group is gone from the session's tree.
    if (controller().rebuild()) {
        reloadTable();
        return;
    }
    // The group is no longer in the account.
    leaveWhenOnTop();
}

namespace {

// 0 for a null node, or when the SDK call leaves the type unset.
int node_type_of(const QVObjNodePtr& w) {
    int type = 0;
    if (w) sdk_node_get_type(w->getNodeHandel(), &type);
    return type;
}

// The initializer runs during static initialization; its value only forces the lambda to run.
const bool registered = [] {
    screen_links().groupList = [](int64_t actor, std::vector<QVObjNodePtr> rows,
                                  const QVNodeRef& group, bool handNodeOn) -> qv::plat::Screen* {
        auto* s = new QVDevListController(actor);
        s->initDevArray(std::move(rows));
        s->setGroup(group);
        // The list remembers its group only when the opener asks for it with handNodeOn.
        if (handNodeOn) s->setMynode(group);
        return s;
    };
    qv::app::register_demo_step(210, "device-list", [](qv::app::DemoContext& c) {
        QVExpandViewController* tree = demo_tree_screen(c);
        if (tree == nullptr) return false;
        // The first group of the account, as a flat list.
        for (const auto& w : tree_session().expandViewArray()) {
            if (node_type_of(w) != NODE_GROUP) continue;
            auto* list = new QVDevListController(tree->deviceActor());
            list->initDevArray(SortArrayFromNodeSplit(w->node()));
            list->setGroup(w->node());
            list->setMynode(w->node());
            c.nav->push(list, false);
            // Shown means visible with at least one row, so a group with no content fails the
            // step.
            const bool shown = c.wait_until(
                [list] { return list->isVisible() && list->controller().rowCount() > 0; }, 0);
            c.note = QStringLiteral("group %1: %2 rows")
                         .arg(w->nodeName())
                         .arg(list->controller().rowCount());
            // The step returns inside the loop, so only the first group is tried.
            return shown;
        }
        c.note = QStringLiteral("no group in the account");
        return false;
    });
    return true;
}();

}  // namespace
