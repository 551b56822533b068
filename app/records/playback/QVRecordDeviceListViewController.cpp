/*
 * Lists a group's children as rows and acts on a tapped row by its node type. setGroup records the
 * group, its id and its order, then refills the rows. When the delegate reports rebuilt
 * collections, the group is looked up again by that id. The list then follows the new tree, or
 * leaves when the group is gone.
 */
#include "app/records/playback/QVRecordDeviceListViewController.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "app/platform/navigation_controller.h"
#include "app/records/playback/record_node_actions.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {

QVRecordDeviceListViewController::QVRecordDeviceListViewController(QWidget* parent)
    : Screen(parent) {
    setObjectName("QVRecordDeviceListViewController");
    setTitle(QStringLiteral("选择设备"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QListWidget(this);
    table_->setObjectName("deviceListTableView");
    layout->addWidget(table_);
    connect(table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectRow(table_->row(item)); });
    if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate())
        connect(d, &QVAppDelegate::collectionsRebuilt, this,
                &QVRecordDeviceListViewController::collectionsChanged);
}

void QVRecordDeviceListViewController::setGroup(const QVNodeRef& group, Order order) {
    group_ = group;
    order_ = order;
    unsigned id = 0xFFFFFFFFu;
    // If sdk_node_get_id writes nothing, group_id_ is left at 0xFFFFFFFF.
    sdk_node_get_id(group.node, &id);
    group_id_ = id;
    setDevArray(order == Order::grouped ? grouped_children(group) : children_of(group));
}

void QVRecordDeviceListViewController::setDevArray(std::vector<QVNodeRef> nodes) {
    dev_array_ = std::move(nodes);
    table_->clear();
    for (const QVNodeRef& n : dev_array_)
        table_->addItem(node_row(n.node, node_name(n.node, QStringLiteral("ipcamera")), 1, false));
}

void QVRecordDeviceListViewController::collectionsChanged() {
    if (!group_) return;
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    const QVObjNodePtr group = d ? d->session().groupWithId(group_id_) : nullptr;
    if (group) {
        setGroup(group->node(), order_);
        return;
    }
    // The group is no longer in the account.
    leaveWhenOnTop();
}

void QVRecordDeviceListViewController::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(dev_array_.size())) return;
    const QVNodeRef n = dev_array_[static_cast<std::size_t>(row)];
    switch (node_type(n.node)) {
        case k_node_device:
            present_record_form(this, n, QStringLiteral("0"));
            break;
        case k_node_multi_channel:
            show_channel_sheet(this, n);
            break;
        case k_node_group: {
            auto* nav = navigationController();
            if (nav == nullptr) break;
            // The next list is made only when a navigation controller exists. It always shows the
            // subgroup in grouped order, whatever this list's order is.
            auto* next = new QVRecordDeviceListViewController;
            next->setGroup(n, Order::grouped);
            nav->push(next, true);
            break;
        }
        default:
            break;
    }
}

}  // namespace qv::app
