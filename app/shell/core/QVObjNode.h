#pragma once
// The application's wrapper of one node of the session's device tree. The
// node belongs to the tree; the wrapper only keeps its handle. Wrapping a
// node sorts below it in the tree and wraps its whole subtree, splitting the
// children into groups and the rest.

#include <QList>
#include <QString>
#include <memory>

#include "sdk/sdk.h"

class QVObjNode;
using QVObjNodePtr = std::shared_ptr<QVObjNode>;

class QVObjNode {
public:
    QVObjNode() = default;
    QVObjNode(const QVObjNode&) = delete;
    QVObjNode& operator=(const QVObjNode&) = delete;

    // Wraps node with the session's tree handle (sorting below it); a null
    // handle only clears the wrapped one.
    void setNodeHandel(sdk_node_handle node);
    // As setNodeHandel, sorting in tree (tests and callers holding one).
    void setNodeHandel(sdk_node_handle node, sdk_tree_handle tree);
    sdk_node_handle getNodeHandel() const { return mynode_; }
    void setNodeLevel(int level) { mylevel_ = level; }
    int getNodeLeve() const { return mylevel_; }
    // Rebuilds SubGroups and Devices from the node's current children.
    void GetNodeSubGroupsOrDevices();

    QString nodeName() const { return nodeName_; }
    void setNodeName(const QString& name) { nodeName_ = name; }
    const QList<QVObjNodePtr>& SubGroups() const { return SubGroups_; }
    const QList<QVObjNodePtr>& Devices() const { return Devices_; }
    void setSubGroups(QList<QVObjNodePtr> groups) { SubGroups_ = std::move(groups); }
    void setDevices(QList<QVObjNodePtr> devices) { Devices_ = std::move(devices); }

private:
    sdk_node_handle mynode_ = nullptr;
    sdk_tree_handle tree_ = nullptr;
    int mylevel_ = 0;
    QString nodeName_;
    QList<QVObjNodePtr> SubGroups_;
    QList<QVObjNodePtr> Devices_;
};
