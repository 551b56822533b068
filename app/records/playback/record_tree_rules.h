#pragma once
// The device-tree rules the record screens share with the device tree
// screens: the online/total text of a node and the name order of rows. Both
// are the tree model's own; these are the record screens' call sites.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "app/live/tree/tree_name_order.h"
#include "app/live/tree/tree_rows.h"
#include "sdk/sdk_tree.h"

namespace qv::app {

// "[online/total]" of a multi-channel device or a group; empty otherwise.
inline QString record_node_statistics(sdk_node_handle node) {
    return qv::tree::GetNodeGroupStatistics(node);
}

using TreeNameKey = qv::tree::NameKey;
inline TreeNameKey tree_name_key(const QString& name) {
    return qv::tree::make_name_key(name);
}
// < 0, 0, > 0; not a strict weak order, so only the tree's merge sort uses it.
inline int compare_tree_names(const TreeNameKey& a, const TreeNameKey& b) {
    return qv::tree::compare_names(a, b);
}

// Sorts rows by name, stably, each name's key computed once.
template <typename Row>
void sort_rows_by_name(std::vector<Row>& rows, const std::function<QString(const Row&)>& name_of) {
    std::vector<std::pair<TreeNameKey, Row>> keyed;
    keyed.reserve(rows.size());
    for (Row& r : rows) keyed.emplace_back(tree_name_key(name_of(r)), std::move(r));
    qv::tree::stable_merge_sort(keyed, [](const auto& a, const auto& b) {
        return compare_tree_names(a.first, b.first) < 0;
    });
    rows.clear();
    for (auto& k : keyed) rows.push_back(std::move(k.second));
}

}  // namespace qv::app
