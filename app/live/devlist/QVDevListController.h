#pragma once
// The content of one group as a flat list: its subgroups, online cameras and
// offline cameras. From here a camera plays, a multi-channel device shows its
// channel sheet, a subgroup opens a further list; search covers the whole
// account (address text included); cameras are deleted with the right.
// A deleted camera's row goes only when the platform accepted the unbind.
// When a new sign-in replaces the session's tree the list shows its group
// in the new tree, and closes when the group is gone from it.

#include "app/live/tree/DeviceRowsScreen.h"

class QVDevListController : public qv::tree::DeviceRowsScreen {
    Q_OBJECT
public:
    explicit QVDevListController(int64_t actor, QWidget* parent = nullptr);

    void initDevArray(std::vector<QVObjNodePtr> rows);
    // The group the rows are the content of.
    void setGroup(const QVNodeRef& group);
    // The group's node as the opener handed it on (kept only).
    void setMynode(const QVNodeRef& node) { my_node_ = node; }
    const QVNodeRef& mynode() const { return my_node_; }

protected:
    void afterDelete(const qv::tree::DeleteTarget& target, int result) override;
    void collectionsChanged() override;

private:
    QVNodeRef my_node_;
};
