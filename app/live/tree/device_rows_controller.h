#pragma once
// The decisions of the device tree screen and of the group list screen:
// which rows show, what a tap on a row opens, which rows may be deleted and
// what a search finds. The screens present what this decides.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "QVTreeViewNode.h"
#include "app/shell/core/QVObjNode.h"
#include "channel_sheet.h"
#include "tree_session.h"

namespace qv::tree {

enum class RowsMode {
    Tree,       // the expandable tree of the session's level-1 nodes
    GroupList,  // the flat content of one group
};

struct RowView {
    QString name;
    QString counts;
    int type = 0;
    bool online = false;
    bool expanded = false;
    bool isGroup = false;
    uint64_t level = 1;
    int wrapperLevel = 0;
    bool deletable = false;
};

struct RowAction {
    enum class Kind { None, Fold, OpenGroup, ChannelSheet, Player, Offline };
    Kind kind = Kind::None;
    QVObjNodePtr wrapper;
    bool withNode = false;  // OpenGroup: the group's node is handed on too
    ChannelSheet sheet;     // ChannelSheet
    int channel = 0;        // Player
    int devCurindex = 0;    // Player
};

// What a delete needs, taken when the row is swiped: the node's platform id
// and the node, so a list that changes meanwhile cannot redirect the delete.
struct DeleteTarget {
    unsigned id = 0;
    QVNodeRef node;
};

class DeviceRowsController {
public:
    DeviceRowsController(RowsMode mode, int64_t actor);

    RowsMode mode() const { return mode_; }
    int64_t deviceActor() const { return actor_; }

    // New rows from the session's tree, after a new sign-in replaced it or
    // a reload changed it: the tree's rows (every group folded), or the
    // group's content in the new tree; a search on screen runs again with
    // its term, and a channel sheet on screen chooses from its device in the
    // new tree. False when the group list's group is gone from the tree (its
    // rows are then left as they were).
    bool rebuild();
    // Group list: the rows given by the opener, and the group they are the
    // content of.
    void initDevArray(std::vector<QVObjNodePtr> rows);
    void setGroup(const QVNodeRef& group);
    // Flips a top group row's fold.
    void toggle(int row);

    // Search.
    bool searching() const { return searching_; }
    void beginSearch();
    void search(const std::optional<QString>& term);
    void cancelSearch();

    int rowCount() const;
    RowView row(int index) const;
    QVObjNodePtr wrapperAt(int index) const;

    RowAction select(int index);
    // The channel sheet's button (channels in order, then cancel).
    RowAction chooseChannel(int button);

    std::optional<DeleteTarget> deleteTarget(int index) const;
    // Group list: drops the rows of a deleted node (only after the platform
    // accepted the unbind).
    void removeNode(const QVNodeRef& node);

private:
    const QString& fallbackName() const;

    RowsMode mode_;
    int64_t actor_;
    std::vector<QVTreeViewNodePtr> treeNodes_;
    std::vector<QVTreeViewNodePtr> displayArray_;
    std::vector<QVObjNodePtr> devArray_;
    unsigned groupId_ = 0;
    bool hasGroup_ = false;
    bool searching_ = false;
    std::optional<QString> term_;  // what the results on screen were searched for
    std::vector<QVObjNodePtr> searchArray_;
    // The device of the channel sheet on screen; none once it was answered.
    QVNodeRef dvs_;
    ChannelSheet sheet_;
};

// The rights-mask bit test of the add-device button.
bool add_button_shown(int64_t actor);

}  // namespace qv::tree
