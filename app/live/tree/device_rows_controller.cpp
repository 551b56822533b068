/*
 * Turns the session's tree into screen rows, and taps into actions, for two screens. In Tree mode
 * treeNodes_ holds the sorted top rows with their fold state, and displayArray_ holds the visible
 * flattening of them. In GroupList mode devArray_ holds one group's content, and while searching,
 * searchArray_ replaces either. rowCount, wrapperAt, row and select all index whichever of these
 * is current, so an index only means something against the same state. A tap on a multi-channel
 * device keeps sheet_ and dvs_ until chooseChannel answers them, and rebuild refreshes the rows
 * from tree_session().
 */
#include "device_rows_controller.h"

#include <utility>

#include "node_text.h"
#include "node_wrap.h"
#include "tree_rights.h"
#include "tree_rows.h"

namespace qv::tree {

bool add_button_shown(int64_t actor) {
    return shows_add_button(actor);
}

DeviceRowsController::DeviceRowsController(RowsMode mode, int64_t actor)
    : mode_(mode), actor_(actor) {}

// These are function statics, so the returned reference outlives the call; tree rows fall back to
// one text and group-list rows to the other.
const QString& DeviceRowsController::fallbackName() const {
    static const QString tree_name = QStringLiteral("NULL");
    static const QString list_name = QStringLiteral("ipcamera");
    return mode_ == RowsMode::Tree ? tree_name : list_name;
}

bool DeviceRowsController::rebuild() {
    // A channel sheet still on screen chooses in the new tree: its device
    // found there again, or none when it left the account.
    if (dvs_) {
        // The device is looked up again by its platform id; if it is missing, dvs_ is emptied, so
        // a later chooseChannel returns no action.
        const QVObjNodePtr device = tree_session().device(node_id(dvs_.node));
        dvs_ = device ? device->node() : QVNodeRef{};
    }
    if (mode_ == RowsMode::Tree) {
        // The rows are made anew, so every fold opened before is lost; displayArray_ must come
        // after treeNodes_ because it is flattened from it.
        treeNodes_ = fillNodesArray(tree_session().expandViewArray());
        displayArray_ = fillDisplayArray(treeNodes_);
    } else if (hasGroup_) {
        const QVObjNodePtr group = tree_session().group(groupId_);
        // Returning here also skips the search rerun, so the old results stay as they were.
        if (!group) return false;
        devArray_ = SortArrayFromNodeSplit(group->node());
    }
    // A search begun with no term yet is not rerun and keeps its empty results.
    if (searching_ && term_) search(term_);
    return true;
}

void DeviceRowsController::initDevArray(std::vector<QVObjNodePtr> rows) {
    devArray_ = std::move(rows);
}

void DeviceRowsController::setGroup(const QVNodeRef& group) {
    hasGroup_ = static_cast<bool>(group);
    groupId_ = hasGroup_ ? node_id(group.node) : 0;
}

void DeviceRowsController::toggle(int index) {
    if (mode_ != RowsMode::Tree || searching_) return;
    if (index < 0 || index >= static_cast<int>(displayArray_.size())) return;
    // The display row is the same shared object that treeNodes_ holds, so the flag flipped here is
    // the one fillDisplayArray then reads.
    auto& r = displayArray_[static_cast<size_t>(index)];
    // Only level-1 groups fold; their level-2 children carry no children of their own in these
    // rows.
    if (!r->isGroup || r->nodeLevel != 1) return;
    r->isExpanded = !r->isExpanded;
    displayArray_ = fillDisplayArray(treeNodes_);
}

void DeviceRowsController::beginSearch() {
    searching_ = true;
    term_.reset();
    searchArray_.clear();
}

void DeviceRowsController::search(const std::optional<QString>& term) {
    searching_ = true;
    term_ = term;
    SearchScope scope = tree_session().searchScope();
    // Only the group list lets a term match the URI.
    scope.match_uri = mode_ == RowsMode::GroupList;
    searchArray_ = handleSearchForTerm(term, scope);
}

void DeviceRowsController::cancelSearch() {
    searching_ = false;
    term_.reset();
    searchArray_.clear();
}

int DeviceRowsController::rowCount() const {
    if (searching_) return static_cast<int>(searchArray_.size());
    return static_cast<int>(mode_ == RowsMode::Tree ? displayArray_.size() : devArray_.size());
}

QVObjNodePtr DeviceRowsController::wrapperAt(int index) const {
    if (index < 0 || index >= rowCount()) return nullptr;
    const auto i = static_cast<size_t>(index);
    if (searching_) return searchArray_[i];
    // Tree rows hand out the wrapper they carry, while the group list stores wrappers directly.
    return mode_ == RowsMode::Tree ? displayArray_[i]->qvobjNode : devArray_[i];
}

RowView DeviceRowsController::row(int index) const {
    RowView v;
    const QVObjNodePtr w = wrapperAt(index);
    if (!w) return v;
    const sdk_node_handle h = w->getNodeHandel();
    v.name = node_name_or(h, fallbackName());
    v.counts = GetNodeGroupStatistics(h);
    v.type = node_type(h);
    v.online = node_online(h);
    v.isGroup = v.type == NODE_GROUP;
    v.wrapperLevel = w->getNodeLeve();
    // Search and group-list rows keep RowView's default level 1 and folded state.
    if (mode_ == RowsMode::Tree && !searching_) {
        const auto& r = displayArray_[static_cast<size_t>(index)];
        v.level = r->nodeLevel;
        v.expanded = r->isExpanded;
    }
    v.deletable = can_delete_row(actor_, v.isGroup);
    return v;
}

RowAction DeviceRowsController::select(int index) {
    RowAction a;
    a.wrapper = wrapperAt(index);
    if (!a.wrapper) return a;
    const sdk_node_handle h = a.wrapper->getNodeHandel();
    const int type = node_type(h);
    // Search results carry level 0, so only the normal tree rows fold.
    const int level = searching_ ? 0 : a.wrapper->getNodeLeve();
    // In Tree mode a level-1 group folds, a level-2 group opens with its node handed on, and a
    // group at any other level gives no action. A group found by search or shown in the group list
    // always opens, without the node.
    if (type == NODE_GROUP) {
        if (mode_ == RowsMode::Tree && !searching_ && level == 1) {
            toggle(index);
            a.kind = RowAction::Kind::Fold;
            return a;
        }
        if (mode_ == RowsMode::Tree && !searching_ && level != 2) return a;
        a.kind = RowAction::Kind::OpenGroup;
        a.withNode = mode_ == RowsMode::Tree && !searching_;
        return a;
    }
    if (type == NODE_MULTI_DEVICE) {
        if (!node_online(h)) {
            a.kind = RowAction::Kind::Offline;
            return a;
        }
        // The sheet and its device are kept for chooseChannel; rebuild may replace the device in
        // the meantime.
        sheet_ = build_channel_sheet(h, fallbackName());
        dvs_ = a.wrapper->node();
        a.kind = RowAction::Kind::ChannelSheet;
        a.sheet = sheet_;
        return a;
    }
    if (type == NODE_DEVICE) {
        if (!node_online(h)) {
            a.kind = RowAction::Kind::Offline;
            return a;
        }
        a.kind = RowAction::Kind::Player;
        a.channel = 0;
        // A plain device plays channel 0, and devCurindex is the session's index for its platform
        // id.
        a.devCurindex = tree_session().deviceIndex(node_id(h));
        return a;
    }
    // Channels and any other type give Kind::None.
    return a;
}

RowAction DeviceRowsController::chooseChannel(int button) {
    RowAction a;
    // Both are cleared before any check, so every button, cancel included, ends the sheet.
    const ChannelSheet sheet = std::exchange(sheet_, {});
    // The sheet is done with: the device goes with it (the player holds its
    // own node).
    const QVNodeRef device = std::exchange(dvs_, {});
    // Example: with two channels the buttons are 0 and 1; button 2 (cancel) or any value out of
    // range returns None.
    if (!device || button < 0 || button >= static_cast<int>(sheet.channels.size()))
        return a;  // the cancel button, or no sheet
    a.kind = RowAction::Kind::Player;
    // The player gets a new level-1 wrapper of the device, not the tapped row's wrapper.
    a.wrapper = wrap_node(device, 1);
    a.channel = sheet.channels[static_cast<size_t>(button)].number;
    a.devCurindex = tree_session().deviceIndex(node_id(device.node));
    return a;
}

std::optional<DeleteTarget> DeviceRowsController::deleteTarget(int index) const {
    const QVObjNodePtr w = wrapperAt(index);
    if (!w) return std::nullopt;
    const sdk_node_handle h = w->getNodeHandel();
    // A group row, or an actor without the delete bit, gives nothing.
    if (!can_delete_row(actor_, node_type(h) == NODE_GROUP)) return std::nullopt;
    return DeleteTarget{node_id(h), w->node()};
}

void DeviceRowsController::removeNode(const QVNodeRef& node) {
    auto drop = [&node](std::vector<QVObjNodePtr>& v) {
        // Rows are matched by node, so every wrapper of that node goes; null entries are kept.
        std::erase_if(v, [&node](const QVObjNodePtr& w) { return w && w->node() == node; });
    };
    // Only the group-list rows and the search results are pruned; treeNodes_ and displayArray_
    // stay as they are.
    drop(devArray_);
    drop(searchArray_);
}

}  // namespace qv::tree
