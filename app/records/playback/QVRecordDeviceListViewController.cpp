#include "app/records/playback/QVRecordDeviceListViewController.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "app/platform/navigation_controller.h"
#include "app/records/playback/record_node_actions.h"

namespace qv::app {

QVRecordDeviceListViewController::QVRecordDeviceListViewController(QWidget* parent)
    : Screen(parent) {
    setTitle(QStringLiteral("选择设备"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QListWidget(this);
    table_->setObjectName("deviceListTableView");
    layout->addWidget(table_);
    connect(table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectRow(table_->row(item)); });
}

void QVRecordDeviceListViewController::setDevArray(std::vector<sdk_node_handle> nodes) {
    dev_array_ = std::move(nodes);
    table_->clear();
    for (sdk_node_handle n : dev_array_)
        table_->addItem(node_row(n, node_name(n, QStringLiteral("ipcamera")), 1, false));
}

void QVRecordDeviceListViewController::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(dev_array_.size())) return;
    sdk_node_handle n = dev_array_[static_cast<std::size_t>(row)];
    switch (node_type(n)) {
        case k_node_device:
            present_record_form(this, n, QStringLiteral("0"));
            break;
        case k_node_multi_channel:
            show_channel_sheet(this, n);
            break;
        case k_node_group: {
            auto* nav = navigationController();
            if (nav == nullptr) break;
            auto* next = new QVRecordDeviceListViewController;
            next->node = n;
            next->setDevArray(grouped_children(n));
            nav->push(next, true);
            break;
        }
        default:
            break;
    }
}

}  // namespace qv::app
