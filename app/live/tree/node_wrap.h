#pragma once
// A new wrapper of a node at a list level, sorted in the node's tree.

#include "app/shell/core/QVObjNode.h"

namespace qv::tree {

QVObjNodePtr wrap_node(const QVNodeRef& node, int level);

}  // namespace qv::tree
