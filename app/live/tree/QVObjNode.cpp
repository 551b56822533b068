#include "QVObjNode.h"

#include "node_text.h"

using namespace qv::tree;

void QVObjNode::setNodeHandel(sdk_node_handle node) {
    mynode_ = node;
    if (node == nullptr) return;
    // Changes the child order of the SDK tree itself, so every later walk
    // sees groups, online and offline nodes in turn; a failed sort keeps the
    // order the platform gave.
    if (tree_ != nullptr) sdk_tree_sort(tree_, node, SORT_MODE_DEFAULT);
    nodeName_ = node_name_or(node, QStringLiteral("root"));
    GetNodeSubGroupsOrDevices();
}

void QVObjNode::GetNodeSubGroupsOrDevices() {
    SubGroups_.clear();
    Devices_.clear();
    const int count = node_child_count(mynode_);
    for (int i = 0; i < count; ++i) {
        const sdk_node_handle child = node_child_at(mynode_, i);
        if (child == nullptr) continue;
        auto wrapper = std::make_shared<QVObjNode>(tree_);
        wrapper->setNodeHandel(child);
        (node_type(child) == NODE_GROUP ? SubGroups_ : Devices_).push_back(std::move(wrapper));
    }
}

QVObjNodePtr QVObjNode::wrap(sdk_tree_handle tree, sdk_node_handle node, int level) {
    auto w = std::make_shared<QVObjNode>(tree);
    w->setNodeHandel(node);
    w->setNodeLevel(level);
    return w;
}
