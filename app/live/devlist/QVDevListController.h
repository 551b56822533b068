#pragma once
// The content of one group as a flat list: its subgroups, online cameras and
// offline cameras. From here a camera plays, a multi-channel device shows its
// channel sheet, a subgroup opens a further list; search covers the whole
// account (address text included); cameras are deleted with the right.
// A deleted camera's row goes only when the platform accepted the unbind.

#include "app/live/tree/DeviceRowsScreen.h"

class QVDevListController : public qv::tree::DeviceRowsScreen {
    Q_OBJECT
public:
    explicit QVDevListController(int64_t actor, QWidget* parent = nullptr);

    void initDevArray(std::vector<QVObjNodePtr> rows);
    void setMynode(sdk_node_handle node) { my_node_ = node; }
    sdk_node_handle mynode() const { return my_node_; }

protected:
    void afterDelete(const qv::tree::DeleteTarget& target, int result) override;

private:
    sdk_node_handle my_node_ = nullptr;
};
