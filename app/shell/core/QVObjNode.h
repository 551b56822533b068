#pragma once
// The application's wrapper of one node of a device tree. The node belongs
// to the tree; the wrapper holds the tree it came from, so the node stays
// readable while the wrapper lives. Wrapping a node sorts below it in its
// tree and wraps its whole subtree, splitting the children into groups and
// the rest.

#include <QList>
#include <QString>
#include <memory>

#include "app/shell/core/QVTree.h"
#include "sdk/sdk.h"

class QVObjNode;
using QVObjNodePtr = std::shared_ptr<QVObjNode>;

class QVObjNode {
public:
    QVObjNode() = default;
    QVObjNode(const QVObjNode&) = delete;
    QVObjNode& operator=(const QVObjNode&) = delete;

    // Wraps the node (sorting below it in its tree); a null node only clears
    // the wrapped one.
    void setNodeHandel(const QVNodeRef& node);
    // The node, for reading while the wrapper is held.
    sdk_node_handle getNodeHandel() const { return node_.node; }
    // The node with its tree, for keeping.
    const QVNodeRef& node() const { return node_; }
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
    QVNodeRef node_;
    int mylevel_ = 0;
    QString nodeName_;
    QList<QVObjNodePtr> SubGroups_;
    QList<QVObjNodePtr> Devices_;
};
