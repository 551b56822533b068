#include "app/shell/core/QVObjNode.h"

#include "app/shell/core/QVAppDelegate.h"

void QVObjNode::setNodeHandel(sdk_node_handle node) {
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    setNodeHandel(node, d != nullptr ? d->GetTreeHandle() : nullptr);
}

void QVObjNode::setNodeHandel(sdk_node_handle node, sdk_tree_handle tree) {
    mynode_ = node;
    tree_ = tree;
    if (node == nullptr) return;
    // The sort reorders the tree's own children, so every later walk below
    // this node sees groups first, then online, then offline nodes.
    sdk_tree_sort(tree, node, SORT_MODE_DEFAULT);
    char* name = nullptr;
    sdk_node_get_name(node, &name);
    nodeName_ = name != nullptr ? QString::fromUtf8(name) : QStringLiteral("root");
    GetNodeSubGroupsOrDevices();
}

void QVObjNode::GetNodeSubGroupsOrDevices() {
    SubGroups_.clear();
    Devices_.clear();
    if (mynode_ == nullptr) return;
    int count = 0;
    if (sdk_node_get_child_count(mynode_, &count) != SDK_OK) return;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle child = nullptr;
        if (sdk_node_get_child_at(mynode_, i, &child) != SDK_OK || child == nullptr) continue;
        int type = 0;
        sdk_node_get_type(child, &type);
        auto wrapper = std::make_shared<QVObjNode>();
        wrapper->setNodeHandel(child, tree_);
        (type == NODE_GROUP ? SubGroups_ : Devices_).push_back(std::move(wrapper));
    }
}
