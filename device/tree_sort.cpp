/*
 * Orders and filters the children of device-tree nodes. make_entry computes each child's rank and
 * key once: the key is the first reading g_hzconvert gives for the name, and entry_less compares
 * rank, then key. sort_children splits a node's children into groups, then online devices together
 * with channels, then offline devices. It sorts each part and rebuilds the node's child list in
 * that order, detaching placeholders into dropped. sort_tree and filter_tree walk breadth-first
 * from start over groups and multi-channel devices; filter_tree first hides every child it
 * reaches, then filter_children shows the matches level by level.
 */
#include "device/tree_sort.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/hzconvert.h"

namespace {

// The text by node type; null when the node has no info record, or for a placeholder.
const char* node_name(const device_t* node) {
    const _NODE_INFO* info = node->node_info();
    if (!info || !info->Info) return nullptr;
    switch (info->NodeType) {
        case NODE_GROUP:
            return static_cast<const _NODE_GROUP_INFO*>(info->Info)->Name;
        case NODE_DEVICE:
        case NODE_MULTI_DEVICE:
            return static_cast<const _NODE_DEVICE_INFO*>(info->Info)->Name;
        case NODE_CHANNEL:
            return static_cast<const _NODE_CHANNEL_INFO*>(info->Info)->ChannelName;
        default:
            return nullptr;
    }
}

// The is_device check comes before the cast, so only device records are read as _NODE_DEVICE_INFO.
const char* device_sn(const device_t* node) {
    const _NODE_INFO* info = node->node_info();
    if (!info || !info->Info || !node->is_device()) return nullptr;
    return static_cast<const _NODE_DEVICE_INFO*>(info->Info)->SN;
}

// Names that start with an ASCII byte come before names that start a
// multi-byte character; within each, keyed names before keyless ones; nodes
// without a name last.
enum name_rank { ascii_keyed, ascii_keyless, wide_keyed, wide_keyless, nameless };

struct sort_entry {
    device_t* node;
    name_rank rank;
    std::string key;
};

// The key is copied into the entry's string before the holder is released, so it outlives the
// converter's storage. A name whose conversion gives no count or an empty first key gets a keyless
// rank and sorts after every keyed name of its width.
sort_entry make_entry(device_t* node) {
    sort_entry e{node, nameless, {}};
    const char* name = node_name(node);
    if (!name) return e;
    const bool wide = g_hzconvert.IsChineseChar(name);
    hz_keys_t* holder = g_hzconvert.AllocMemory();
    const int count = g_hzconvert.CellConvertHZToPY_UTF(name, holder);
    if (count > 0 && holder->keys && holder->keys[0]) {
        e.key = holder->keys[0];
        e.rank = wide ? wide_keyed : ascii_keyed;
    } else {
        e.rank = wide ? wide_keyless : ascii_keyless;
    }
    g_hzconvert.ReleaseMemory(holder, count);
    return e;
}

// Entries of the same rank that is neither keyed rank compare equal, and std::sort is not stable,
// so such siblings may come out in any order.
bool entry_less(const sort_entry& a, const sort_entry& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank != ascii_keyed && a.rank != wide_keyed) return false;
    // Byte order, as unsigned bytes.
    return std::strcmp(a.key.c_str(), b.key.c_str()) < 0;
}

// A null text is read as empty, so it contains only an empty part; an empty part is found in any
// text.
bool contains(const char* text, const char* part) {
    return std::strstr(text ? text : "", part) != nullptr;
}

bool empty_text(const char* text) {
    return !text || !*text;
}

bool has_sortable_children(const device_t* node) {
    const _NODE_TYPE t = node->node_type();
    return t == NODE_GROUP || t == NODE_MULTI_DEVICE;
}

}  // namespace

// make_entry takes a non-const node but only reads it, so the const_cast does not change either
// sibling.
bool node_name_less(const device_t* a, const device_t* b) {
    return entry_less(make_entry(const_cast<device_t*>(a)), make_entry(const_cast<device_t*>(b)));
}

// Placeholders are released only after the whole sort has finished with them.
bool sort_children(device_t* node) {
    std::vector<device_t*> dropped;
    const bool done = sort_children(node, dropped);
    for (device_t* child : dropped) child->release();
    return done;
}

// Example: children [offline camera b, group Z, channel 2, online camera a] give groups [Z], first
// [2, a] ordered by key, last [b], and the list becomes Z, then the two of first, then b.
bool sort_children(device_t* node, std::vector<device_t*>& dropped) {
    if (!node) return true;
    std::vector<sort_entry> groups, first, last;
    std::vector<device_t*> unlisted;
    const unsigned int n = node->get_all_children_count();
    for (unsigned int i = 0; i < n; ++i) {
        device_t* child = node->get_all_child_at(i);
        switch (child->node_type()) {
            case NODE_GROUP:
                groups.push_back(make_entry(child));
                break;
            case NODE_DEVICE:
            case NODE_MULTI_DEVICE:
                (child->is_online() ? first : last).push_back(make_entry(child));
                break;
            case NODE_CHANNEL:
                first.push_back(make_entry(child));
                break;
            default:
                unlisted.push_back(child);
                break;
        }
    }
    // With no group, device or channel, the list is left as it is, placeholders included.
    if (groups.empty() && first.empty() && last.empty()) return true;
    std::sort(groups.begin(), groups.end(), entry_less);
    std::sort(first.begin(), first.end(), entry_less);
    std::sort(last.begin(), last.end(), entry_less);
    // The children are re-added from the entries gathered above; placeholders are not re-added,
    // and are detached from node below.
    node->delete_all_child_from_list();
    for (const auto* part : {&groups, &first, &last})
        for (const sort_entry& e : *part) node->add_child_into_list(e.node);
    // Placeholders left out of the list belong to nobody but the caller.
    for (device_t* child : unlisted) {
        child->set_parent(nullptr);
        dropped.push_back(child);
    }
    return true;
}

bool sort_tree(device_t* start) {
    std::vector<device_t*> dropped;
    const bool done = sort_tree(start, dropped);
    for (device_t* child : dropped) child->release();
    return done;
}

// The queue is walked by index because push_back may reallocate it. Each sortable child is sorted
// before its own children are visited, and start is sorted last; children of single-channel
// devices are never reached.
bool sort_tree(device_t* start, std::vector<device_t*>& dropped) {
    if (!start || start->get_all_children_count() == 0) return true;
    std::vector<device_t*> queue{start};
    for (size_t i = 0; i < queue.size(); ++i) {
        device_t* node = queue[i];
        const unsigned int n = node->get_all_children_count();
        for (unsigned int k = 0; k < n; ++k) {
            device_t* child = node->get_all_child_at(k);
            if (!has_sortable_children(child)) continue;
            sort_children(child, dropped);
            queue.push_back(child);
        }
    }
    return sort_children(start, dropped);
}

// A null text shows every child, placeholders included; otherwise placeholders keep the flag they
// had. A device with an empty name or an empty serial number is shown for any text.
bool filter_children(device_t* node, const char* text) {
    if (!node) return false;
    const unsigned int n = node->get_all_children_count();
    for (unsigned int i = 0; i < n; ++i) {
        device_t* child = node->get_all_child_at(i);
        if (!text) {
            child->set_valid(true);
            continue;
        }
        switch (child->node_type()) {
            case NODE_GROUP:
            case NODE_CHANNEL:
                child->set_valid(contains(node_name(child), text));
                break;
            case NODE_DEVICE:
            case NODE_MULTI_DEVICE: {
                const char* name = node_name(child);
                const char* sn = device_sn(child);
                child->set_valid(empty_text(name) || contains(name, text) || empty_text(sn) ||
                                 contains(sn, text));
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// Hides every child of each node reached, then runs filter_children on the queued nodes in
// breadth-first order; start's own flag is never touched.
bool filter_tree(device_t* start, const char* text) {
    if (!start || start->get_all_children_count() == 0) return false;
    std::vector<device_t*> queue{start};
    for (size_t i = 0; i < queue.size(); ++i) {
        device_t* node = queue[i];
        const unsigned int n = node->get_all_children_count();
        for (unsigned int k = 0; k < n; ++k) {
            device_t* child = node->get_all_child_at(k);
            child->set_valid(false);
            if (has_sortable_children(child)) queue.push_back(child);
        }
    }
    for (device_t* node : queue) filter_children(node, text);
    return true;
}
