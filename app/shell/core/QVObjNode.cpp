#include "app/shell/core/QVObjNode.h"

void QVObjNode::setNodeHandel(const QVNodeRef& node) {
    node_ = node;
    if (!node) return;
    // The sort reorders the tree's own children, so every later walk below
    // this node sees groups first, then online, then offline nodes.
    sdk_tree_sort(handle_of(node.tree), node.node, SORT_MODE_DEFAULT);
    char* name = nullptr;
    sdk_node_get_name(node.node, &name);
    nodeName_ = name != nullptr ? QString::fromUtf8(name) : QStringLiteral("root");
    GetNodeSubGroupsOrDevices();
}

void QVObjNode::GetNodeSubGroupsOrDevices() {
    SubGroups_.clear();
    Devices_.clear();
    if (!node_) return;
    int count = 0;
    if (sdk_node_get_child_count(node_.node, &count) != SDK_OK) return;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle child = nullptr;
        if (sdk_node_get_child_at(node_.node, i, &child) != SDK_OK || child == nullptr) continue;
        int type = 0;
        sdk_node_get_type(child, &type);
        auto wrapper = std::make_shared<QVObjNode>();
        wrapper->setNodeHandel(node_.with(child));
        (type == NODE_GROUP ? SubGroups_ : Devices_).push_back(std::move(wrapper));
    }
}
