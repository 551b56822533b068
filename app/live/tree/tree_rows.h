#pragma once
// Rows of the device tree screen and the counts text of its device and group
// rows. Top rows come from the session's level-1 wrappers: groups first, then
// online, then offline nodes, each part in name order; group rows carry their
// children as level-2 rows, shown below them while unfolded.

#include <QString>
#include <vector>

#include "QVTreeViewNode.h"
#include "app/shell/core/QVObjNode.h"

namespace qv::tree {

// New top rows (every group folded) from the level-1 wrappers; the children
// of group rows are wrapped in their group's tree.
std::vector<QVTreeViewNodePtr> fillNodesArray(const std::vector<QVObjNodePtr>& expandViewArray);

// The rows on screen: every top row, followed by its children when unfolded.
std::vector<QVTreeViewNodePtr> fillDisplayArray(const std::vector<QVTreeViewNodePtr>& TreeNodes);

// Sorts rows by the name order, stably, over names converted once.
void sort_rows_by_name(std::vector<QVTreeViewNodePtr>& rows);

// "[online/total]" of a multi-channel device or a group; "" for any other
// node or a device whose counts cannot be read. A multi-channel device lying
// directly in a group counts there as one device, online when one of its
// channels is.
QString GetNodeGroupStatistics(sdk_node_handle node);

// One new level-1 wrapper per child of node, in the tree's child order.
std::vector<QVObjNodePtr> SortArrayFromNode(const QVNodeRef& node);

// The same wrappers split into groups, online and offline children (each in
// child order): the rows of the group list screen.
std::vector<QVObjNodePtr> SortArrayFromNodeSplit(const QVNodeRef& node);

}  // namespace qv::tree
