#include "QVDevListController.h"

#include <QPushButton>

#include "app/live/tree/screen_links.h"
#include "app/live/tree/tree_session.h"
#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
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

void QVDevListController::afterDelete(const DeleteTarget& target, int result) {
    // A refused unbind leaves the camera in the account: its row stays.
    if (result == 0) {
        controller().removeNode(target.node);
        reloadTable();
    }
    // The session's lists are rebuilt off the UI thread; this screen keeps
    // its own rows.
    qv::plat::run_in_background(
        [session = shared_tree_session()] { session->reconnectAndRebuild(); });
}

namespace {

const bool registered = [] {
    screen_links().groupList = [](int64_t actor, std::vector<QVObjNodePtr> rows,
                                  sdk_node_handle node) -> qv::plat::Screen* {
        auto* s = new QVDevListController(actor);
        s->initDevArray(std::move(rows));
        s->setMynode(node);
        return s;
    };
    return true;
}();

}  // namespace
