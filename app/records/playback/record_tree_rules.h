#pragma once
// The device-tree rules the record screens share with the device tree: the
// online/total text of a node and the name order of tree rows. One call site
// each, so the record screens follow the tree screens' own rule.
// TODO(tree model): switch both to the tree model's implementation.

#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

#include "sdk/sdk_tree.h"

namespace qv::app {

// "[online/total]" of a multi-channel device or a group (a multi-channel
// device counts once in its group, online when any channel is); empty for
// other nodes and when the counts cannot be read.
QString record_node_statistics(sdk_node_handle node);

// Sort key of a row name, computed once per row.
struct TreeNameKey {
    QString name;
    QByteArray escaped;  // GB18030 bytes, percent-escaped
};
TreeNameKey tree_name_key(const QString& name);
// < 0, 0, > 0. Not a strict weak order (a name and its prefix are equal), so
// it is only ever used by the merge sort below.
int compare_tree_names(const TreeNameKey& a, const TreeNameKey& b);

// Stable top-down merge sort of keyed rows: it takes a right-hand row first
// only when it orders strictly before, and is well defined for any answers
// of the comparator.
template <typename Keyed>
void merge_sort_keyed(std::vector<Keyed>& v, std::size_t lo, std::size_t hi,
                      std::vector<Keyed>& scratch) {
    if (hi - lo < 2) return;
    const std::size_t mid = lo + (hi - lo) / 2;
    merge_sort_keyed(v, lo, mid, scratch);
    merge_sort_keyed(v, mid, hi, scratch);
    scratch.clear();
    std::size_t i = lo, j = mid;
    while (i < mid && j < hi) {
        if (compare_tree_names(v[j].first, v[i].first) < 0)
            scratch.push_back(std::move(v[j++]));
        else
            scratch.push_back(std::move(v[i++]));
    }
    while (i < mid) scratch.push_back(std::move(v[i++]));
    while (j < hi) scratch.push_back(std::move(v[j++]));
    std::move(scratch.begin(), scratch.end(), v.begin() + static_cast<std::ptrdiff_t>(lo));
}

// Sorts rows by name, stably, each name's key computed once.
template <typename Row>
void sort_rows_by_name(std::vector<Row>& rows, const std::function<QString(const Row&)>& name_of) {
    std::vector<std::pair<TreeNameKey, Row>> keyed;
    keyed.reserve(rows.size());
    for (Row& r : rows) keyed.emplace_back(tree_name_key(name_of(r)), std::move(r));
    std::vector<std::pair<TreeNameKey, Row>> scratch;
    scratch.reserve(keyed.size());
    merge_sort_keyed(keyed, 0, keyed.size(), scratch);
    rows.clear();
    for (auto& k : keyed) rows.push_back(std::move(k.second));
}

}  // namespace qv::app
