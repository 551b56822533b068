#pragma once
// The devices and groups below one group, for choosing what to search: a
// device opens the search form, a multi-channel device its channel sheet, a
// group another such list.

#include <vector>

#include "app/platform/screen.h"
#include "sdk/sdk_tree.h"

class QListWidget;

namespace qv::app {

class QVRecordDeviceListViewController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVRecordDeviceListViewController(QWidget* parent = nullptr);

    void setDevArray(std::vector<sdk_node_handle> nodes);
    sdk_node_handle node = nullptr;  // the group shown
    void selectRow(int row);
    const std::vector<sdk_node_handle>& devArray() const { return dev_array_; }

private:
    QListWidget* table_;
    std::vector<sdk_node_handle> dev_array_;
};

}  // namespace qv::app
