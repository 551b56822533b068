/*
 * Wraps a device tree handle so that its last shared holder releases it.
 */
#include "app/shell/core/QVTree.h"

std::shared_ptr<const QVTree> QVTree::adopt(sdk_tree_handle handle) {
    if (handle == nullptr) return nullptr;
    return std::shared_ptr<const QVTree>(new QVTree(handle));
}

QVTree::~QVTree() {
    sdk_tree_release(handle_);
}
