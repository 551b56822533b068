#pragma once
// The content of one group as a flat list: its subgroups, online cameras and
// offline cameras. From here a camera plays, a multi-channel device shows its
// channel sheet, a subgroup opens a further list; search covers the whole
// account (address text included); cameras are deleted with the right.
// A deleted camera's row goes only when the platform accepted the unbind.
// When a new sign-in replaces the session's tree the list shows its group
// in the new tree, and closes when the group is gone from it.

#include <optional>

#include "app/live/tree/DeviceRowsScreen.h"

class QVDevListController : public qv::tree::DeviceRowsScreen {
    Q_OBJECT
public:
    explicit QVDevListController(int64_t actor, QWidget* parent = nullptr);

    void initDevArray(std::vector<QVObjNodePtr> rows);
    // The group the rows are the content of.
    void setGroup(const QVNodeRef& group);
    // The group's node as the opener handed it on. Only its id is kept:
    // mynode() is that group in the session's tree of now (none once it left
    // the account), so a tree a new sign-in replaced is not held for it.
    void setMynode(const QVNodeRef& node);
    QVNodeRef mynode() const;

protected:
    void afterDelete(const qv::tree::DeleteTarget& target, int result) override;
    void collectionsChanged() override;

private:
    std::optional<unsigned> my_node_id_;
};
