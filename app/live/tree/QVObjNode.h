#pragma once
// The application's wrapper of one device-tree node. Wrapping a node sorts
// below it in the session's tree (groups, then online, then offline) and
// wraps its whole subtree, splitting the children into groups and the rest.
// The node itself stays the tree's: a wrapper never releases it.

#include <QString>
#include <memory>
#include <vector>

#include "sdk/sdk.h"

class QVObjNode;
using QVObjNodePtr = std::shared_ptr<QVObjNode>;

class QVObjNode {
public:
    // tree: the session's tree, whose sort the wrapper asks for (none in
    // tests that need no sort).
    explicit QVObjNode(sdk_tree_handle tree = nullptr) : tree_(tree) {}

    // Wraps node (a null handle only forgets the current one).
    void setNodeHandel(sdk_node_handle node);
    sdk_node_handle getNodeHandel() const { return mynode_; }
    void setNodeLevel(int level) { mylevel_ = level; }
    int getNodeLeve() const { return mylevel_; }
    // Rebuilds SubGroups and Devices from the node's current children.
    void GetNodeSubGroupsOrDevices();

    const QString& nodeName() const { return nodeName_; }
    void setNodeName(const QString& name) { nodeName_ = name; }
    const std::vector<QVObjNodePtr>& SubGroups() const { return SubGroups_; }
    const std::vector<QVObjNodePtr>& Devices() const { return Devices_; }
    sdk_tree_handle tree() const { return tree_; }

    // A new wrapper of node at level.
    static QVObjNodePtr wrap(sdk_tree_handle tree, sdk_node_handle node, int level);

private:
    sdk_tree_handle tree_;
    sdk_node_handle mynode_ = nullptr;
    int mylevel_ = 0;
    std::vector<QVObjNodePtr> SubGroups_;
    std::vector<QVObjNodePtr> Devices_;
    QString nodeName_;
};
