#pragma once
// One row of an expandable list: a top row (level 1) or a child row of a
// group (level 2), with the wrapper behind it.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/core/QVObjNode.h"
#include "tree_name_order.h"

struct QVTreeViewNode;
using QVTreeViewNodePtr = std::shared_ptr<QVTreeViewNode>;

struct QVTreeViewNode {
    bool isExpanded = false;
    bool isSelected = false;
    bool isGroup = false;
    uint64_t nodeLevel = 0;
    QString nodeObjectName;
    std::vector<QVTreeViewNodePtr> nodeChildren;
    QVObjNodePtr qvobjNode;

    void setQvobjNode(QVObjNodePtr w) { qvobjNode = std::move(w); }
};
