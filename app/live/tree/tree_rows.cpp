/*
 * Builds the device tree's row data from the SDK nodes. fillNodesArray turns the session's
 * top-level wrappers into rows, each group carrying its direct children as level-2 rows, and
 * orders them groups, then online, then offline, each part by name. fillDisplayArray flattens
 * those rows into the visible ones using the fold flags. SortArrayFromNode and its Split variant
 * give a group's content as level-1 wrappers in child order, and GetNodeGroupStatistics makes the
 * "[online/total]" count text shown on a row.
 */
#include "tree_rows.h"

#include <utility>

#include "node_text.h"
#include "node_wrap.h"
#include "tree_name_order.h"

namespace qv::tree {
namespace {

// Only groups get children, and only one level deep; each child wrapper shares the parent's tree
// reference through with().
QVTreeViewNodePtr make_top_row(const QVObjNodePtr& wrapper) {
    auto row = std::make_shared<QVTreeViewNode>();
    const sdk_node_handle node = wrapper->getNodeHandel();
    row->nodeLevel = static_cast<uint64_t>(wrapper->getNodeLeve());
    row->nodeObjectName = node_name_or(node, QStringLiteral("NULL"));
    row->qvobjNode = wrapper;
    if (node_type(node) != NODE_GROUP) return row;
    row->isGroup = true;
    const int count = node_child_count(node);
    for (int j = 0; j < count; ++j) {
        const sdk_node_handle child = node_child_at(node, j);
        if (child == nullptr) continue;
        auto child_row = std::make_shared<QVTreeViewNode>();
        child_row->nodeLevel = 2;
        child_row->nodeObjectName = node_name_or(child, QStringLiteral("NULL"));
        child_row->qvobjNode = wrap_node(wrapper->node().with(child), 2);
        row->nodeChildren.push_back(std::move(child_row));
    }
    return row;
}

std::pair<int, int> stats_of(sdk_node_handle node) {
    int online = 0;
    int total = 0;
    // The return code is not checked, and both counts start at 0.
    sdk_node_get_online_stats(node, &online, &total);
    return {online, total};
}

QString counts(int online, int total) {
    return QStringLiteral("[%1/%2]").arg(online).arg(total);
}

}  // namespace

void sort_rows_by_name(std::vector<QVTreeViewNodePtr>& rows) {
    std::vector<std::pair<NameKey, QVTreeViewNodePtr>> keyed;
    keyed.reserve(rows.size());
    // Each key's escaped form is made once here rather than in every comparison.
    for (auto& r : rows) keyed.emplace_back(make_name_key(r->nodeObjectName), r);
    stable_merge_sort(
        keyed, [](const auto& a, const auto& b) { return compare_names(a.first, b.first) < 0; });
    // keyed has one entry per row, so this writes every slot back in sorted order.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
}

std::vector<QVTreeViewNodePtr> fillNodesArray(const std::vector<QVObjNodePtr>& expandViewArray) {
    std::vector<QVTreeViewNodePtr> groups;
    std::vector<QVTreeViewNodePtr> online;
    std::vector<QVTreeViewNodePtr> offline;
    for (const auto& wrapper : expandViewArray) {
        // Null wrappers are dropped, and a non-group row is placed by its node's online flag at
        // build time.
        if (!wrapper) continue;
        auto row = make_top_row(wrapper);
        if (row->isGroup)
            groups.push_back(std::move(row));
        else if (node_online(wrapper->getNodeHandel()))
            online.push_back(std::move(row));
        else
            offline.push_back(std::move(row));
    }
    // Example: [offline B, group Z, online A] comes out as [group Z, online A, offline B]; names
    // only order rows within each part.
    sort_rows_by_name(groups);
    sort_rows_by_name(online);
    sort_rows_by_name(offline);
    std::vector<QVTreeViewNodePtr> rows = std::move(groups);
    rows.insert(rows.end(), online.begin(), online.end());
    rows.insert(rows.end(), offline.begin(), offline.end());
    return rows;
}

std::vector<QVTreeViewNodePtr> fillDisplayArray(const std::vector<QVTreeViewNodePtr>& TreeNodes) {
    std::vector<QVTreeViewNodePtr> shown;
    for (const auto& row : TreeNodes) {
        shown.push_back(row);
        // Only the top row's flag is read and its children are appended whole, so a folded group
        // hides exactly its level-2 rows.
        if (row->isExpanded)
            shown.insert(shown.end(), row->nodeChildren.begin(), row->nodeChildren.end());
    }
    return shown;
}

QString GetNodeGroupStatistics(sdk_node_handle node) {
    const int type = node_type(node);
    if (type == NODE_MULTI_DEVICE) {
        int online = 0;
        int total = 0;
        // A multi-channel device shows its own count; a failed read gives an empty text.
        if (sdk_node_get_online_stats(node, &online, &total) != 0) return {};
        return counts(online, total);
    }
    if (type != NODE_GROUP) return {};
    // Every multi-channel device directly in the group is one device: take
    // back what its channels added beyond one.
    int b = 0;
    int s = 0;
    const int children = node_child_count(node);
    for (int i = 0; i < children; ++i) {
        const sdk_node_handle c = node_child_at(node, i);
        if (c == nullptr || node_type(c) != NODE_MULTI_DEVICE) continue;
        const auto [on, all] = stats_of(c);
        // A device with no channel online adds nothing to b but still takes its extra channels off
        // through s.
        if (on != 0) b += on - 1;
        s += all - 1;
    }
    // Example: a group reporting 5 of 8 online that holds one device with 4 channels, 3 of them
    // online, gives b = 2 and s = 3, so the text is "[3/5]".
    const auto [online, total] = stats_of(node);
    return counts(online - b, total - s);
}

std::vector<QVObjNodePtr> SortArrayFromNode(const QVNodeRef& node) {
    std::vector<QVObjNodePtr> out;
    const int count = node_child_count(node.node);
    // Null children are skipped; every wrapper is at level 1 and keeps the parent's tree
    // reference.
    for (int i = 0; i < count; ++i)
        if (const sdk_node_handle child = node_child_at(node.node, i))
            out.push_back(wrap_node(node.with(child), 1));
    return out;
}

std::vector<QVObjNodePtr> SortArrayFromNodeSplit(const QVNodeRef& node) {
    std::vector<QVObjNodePtr> groups;
    std::vector<QVObjNodePtr> online;
    std::vector<QVObjNodePtr> offline;
    for (auto& w : SortArrayFromNode(node)) {
        const sdk_node_handle h = w->getNodeHandel();
        if (node_type(h) == NODE_GROUP)
            groups.push_back(std::move(w));
        else if (node_online(h))
            online.push_back(std::move(w));
        else
            offline.push_back(std::move(w));
    }
    // Groups come first, then online, then offline, each part kept in child order with no name
    // sort.
    groups.insert(groups.end(), online.begin(), online.end());
    groups.insert(groups.end(), offline.begin(), offline.end());
    return groups;
}

}  // namespace qv::tree
