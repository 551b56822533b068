#pragma once
// A new wrapper of a node at a list level, sorted in tree (the session's tree
// when none is given).

#include "app/shell/core/QVObjNode.h"

namespace qv::tree {

QVObjNodePtr wrap_node(sdk_tree_handle tree, sdk_node_handle node, int level);

}  // namespace qv::tree
