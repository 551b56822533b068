#pragma once
// The devices and groups below one group, for choosing what to search: a
// device opens the search form, a multi-channel device its channel sheet, a
// group another such list. When a new sign-in replaces the session's tree
// the list shows its group in the new tree, and closes when the group is
// gone from it.

#include <vector>

#include "app/platform/screen.h"
#include "app/shell/core/QVTree.h"

class QListWidget;

namespace qv::app {

class QVRecordDeviceListViewController : public qv::plat::Screen {
    Q_OBJECT
public:
    // How the rows order the group's children.
    enum class Order { tree, grouped };

    explicit QVRecordDeviceListViewController(QWidget* parent = nullptr);

    // The group shown, and its children as rows in that order.
    void setGroup(const QVNodeRef& group, Order order);
    void setDevArray(std::vector<QVNodeRef> nodes);
    const QVNodeRef& node() const { return group_; }
    void selectRow(int row);
    const std::vector<QVNodeRef>& devArray() const { return dev_array_; }

private:
    void collectionsChanged();

    QListWidget* table_;
    QVNodeRef group_;
    unsigned group_id_ = 0;
    Order order_ = Order::tree;
    std::vector<QVNodeRef> dev_array_;
};

}  // namespace qv::app
