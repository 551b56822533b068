#include "node_wrap.h"

namespace qv::tree {

QVObjNodePtr wrap_node(sdk_tree_handle tree, sdk_node_handle node, int level) {
    auto w = std::make_shared<QVObjNode>();
    if (tree != nullptr)
        w->setNodeHandel(node, tree);
    else
        w->setNodeHandel(node);
    w->setNodeLevel(level);
    return w;
}

}  // namespace qv::tree
