/*
 * Builds a fresh shared wrapper that holds the node reference at the given list level.
 */
#include "node_wrap.h"

namespace qv::tree {

QVObjNodePtr wrap_node(const QVNodeRef& node, int level) {
    auto w = std::make_shared<QVObjNode>();
    w->setNodeHandel(node);
    w->setNodeLevel(level);
    return w;
}

}  // namespace qv::tree
