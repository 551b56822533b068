#include "device/device_manager.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

#include "bas/class_record.h"
#include "device/device.h"
#include "device/device_ref.h"
#include "device/tree_sort.h"

// Every operation takes the recursive lock: a reload holds it for a whole
// pass on the web-service strand while the call interface walks and sorts
// from application threads.
class device_manager_t::guard {
public:
    explicit guard(device_manager_t& store) : store_(store) { store_.lock(); }
    ~guard() { store_.unlock(); }
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;

private:
    device_manager_t& store_;
};

namespace {

device_t* new_node(int id, _NODE_TYPE type) {
    device_r made;
    made.x_new_instance();
    auto* node = static_cast<device_t*>(made.x_self());
    _NODE_INFO record{id, type, nullptr, nullptr};
    node->set_device_config(DEVICE_COMMAND_INFO, &record, static_cast<int>(sizeof(record)));
    return node;
}

// The ids a reply lists (none for a negative count), kept in order for the
// membership tests of a walk over an index: a reload lists every device, and
// a set node per id cost an allocation each.
class listed_ids {
public:
    listed_ids(const int* ids, int count) : ids_(ids, ids + std::max(count, 0)) {
        std::sort(ids_.begin(), ids_.end());
    }
    bool has(int id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

private:
    std::vector<int> ids_;
};

template <class Map, class Pred>
void erase_values_if(Map& map, Pred pred) {
    for (auto it = map.begin(); it != map.end();)
        it = pred(it->second) ? map.erase(it) : std::next(it);
}

}  // namespace

device_manager_t::device_manager_t() {
    mutex.x_new_instance();
    root = get_node(0, NODE_GROUP);
}

device_manager_t::~device_manager_t() {
    lock();
    // Nodes that were indexed but never attached below the root are released
    // as well: nothing else owns them.
    std::vector<device_t*> starts{root};
    for (const auto& [id, node] : devices) starts.push_back(node);
    for (const auto& [id, node] : groups) starts.push_back(node);
    remove_subtrees(starts, nullptr);
    root = nullptr;
    free_retired();
    unlock();
    mutex.release();
}

device_t* device_manager_t::get_node(int id, _NODE_TYPE type) {
    guard g(*this);
    if (id < 0) return nullptr;
    if (type == NODE_GROUP) {
        if (device_t* found = find_group_by_id(id)) return found;
        device_t* node = new_node(id, type);
        groups[id] = node;
        return node;
    }
    // Only the kinds the indexes hold are made: a node of another type here
    // could never be removed again. Id 0 belongs to the root.
    if (!node_type_is_device(type) || id == 0) return nullptr;
    if (device_t* found = find_device_by_id(id)) return found;
    device_t* node = new_node(id, type);
    devices[id] = node;
    if (type == NODE_DEVICE) all_devices.push_back(node);
    return node;
}

bool device_manager_t::in_devices(const device_t* node) const {
    const _NODE_INFO* info = node->node_info();
    if (info) {
        auto it = devices.find(info->ID);
        if (it != devices.end() && it->second == node) return true;
    }
    return std::any_of(devices.begin(), devices.end(),
                       [node](const auto& entry) { return entry.second == node; });
}

void device_manager_t::update_sn(device_t* node, const char* sn) {
    guard g(*this);
    // Only indexed devices: an entry for any other node would outlive it.
    if (!node || !sn || !in_devices(node)) return;
    // Looked up before anything is built: a reload records every serial
    // number again, and nearly all of them are there already.
    const std::string_view key(sn);
    const auto it = sn_map.lower_bound(key);
    if (it == sn_map.end() || it->first != key) sn_map.emplace_hint(it, key, node);
}

device_t* device_manager_t::find_group_by_id(int id) {
    guard g(*this);
    if (id == 0) return root;
    auto it = groups.find(id);
    return it == groups.end() ? nullptr : it->second;
}

device_t* device_manager_t::find_device_by_id(int id) {
    guard g(*this);
    // Id 0 is the root's; a device listed with it must not reach the root.
    if (id == 0) return nullptr;
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : it->second;
}

device_t* device_manager_t::find_device_by_sn(const char* sn) {
    guard g(*this);
    if (!sn) return nullptr;
    auto it = sn_map.find(sn);
    return it == sn_map.end() ? nullptr : it->second;
}

void device_manager_t::delete_sn_array_from_handle(const device_t* node) {
    guard g(*this);
    auto it = std::find_if(sn_map.begin(), sn_map.end(),
                           [node](const auto& entry) { return entry.second == node; });
    if (it != sn_map.end()) sn_map.erase(it);
}

void device_manager_t::delete_sn_array_from_vector(const std::vector<device_t*>& list) {
    guard g(*this);
    const std::unordered_set<const device_t*> keep(list.begin(), list.end());
    erase_values_if(sn_map, [&keep](const device_t* node) { return !keep.count(node); });
}

void device_manager_t::drop_from_indexes(const std::vector<device_t*>& removed) {
    if (removed.empty()) return;
    const std::unordered_set<const device_t*> gone(removed.begin(), removed.end());
    auto is_gone = [&gone](const device_t* node) { return gone.count(node) != 0; };
    erase_values_if(devices, is_gone);
    erase_values_if(groups, is_gone);
    erase_values_if(sn_map, is_gone);
    all_devices.erase(std::remove_if(all_devices.begin(), all_devices.end(), is_gone),
                      all_devices.end());
}

void device_manager_t::remove_subtrees(const std::vector<device_t*>& starts, const device_t* keep) {
    // Nothing to remove must not cost a pass over every index.
    if (starts.empty()) return;
    // Breadth-first from each start into a growable queue; the root is only
    // taken when it is a start itself (it is never removed otherwise).
    std::vector<device_t*> order;
    std::vector<device_t*> rescued;
    std::unordered_set<const device_t*> seen;
    for (device_t* start : starts) {
        if (!start || !seen.insert(start).second) continue;
        order.push_back(start);
        for (size_t i = order.size() - 1; i < order.size(); ++i) {
            device_t* node = order[i];
            const unsigned int n = node->get_all_children_count();
            for (unsigned int k = 0; k < n; ++k) {
                device_t* child = node->get_all_child_at(k);
                if (child == root && start != root) {
                    rescued.push_back(child);
                } else if (seen.insert(child).second) {
                    order.push_back(child);
                }
            }
        }
    }
    std::vector<device_t*> removed;
    removed.reserve(order.size());
    for (device_t* node : order)
        if (node != keep) removed.push_back(node);
    // Indexes first: no lookup may answer a node once its release starts.
    drop_from_indexes(removed);
    for (device_t* node : rescued)
        if (device_t* up = node->get_parent()) up->delete_child_from_list(node);
    // Children before parents, so the counters of the nodes that stay
    // follow each step, and no node is released while a list still holds it.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        if (device_t* up = (*it)->get_parent()) up->delete_child_from_list(*it);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) retire(*it);
}

void device_manager_t::retire(device_t* node) {
    if (!node) return;
    if (readers == 0) {
        node->release();
        return;
    }
    node->set_retired();
    retired.push_back(node);
}

void device_manager_t::free_retired() {
    std::vector<device_t*> gone;
    gone.swap(retired);
    for (device_t* node : gone) node->release();
}

void device_manager_t::add_reader() {
    guard g(*this);
    ++readers;
}

void device_manager_t::remove_reader() {
    guard g(*this);
    if (readers > 0 && --readers == 0) free_retired();
}

void device_manager_t::set_channels(device_t* device, const _NODE_CHANNEL_INFO* channels, int count,
                                    bool online) {
    guard g(*this);
    if (!device) return;
    // Position -> name; a number listed twice takes its last name.
    std::map<unsigned int, const char*> wanted;
    if (device->node_type() == NODE_MULTI_DEVICE && channels)
        for (int i = 0; i < count; ++i)
            if (channels[i].ChannelNo >= 0 &&
                static_cast<unsigned int>(channels[i].ChannelNo) < device_t::k_max_channel_position)
                wanted[static_cast<unsigned int>(channels[i].ChannelNo)] = channels[i].ChannelName;
    // What the device holds now, whatever order a sort left it in: channel
    // nodes by their number, and placeholders.
    std::map<int, device_t*> by_number;
    std::vector<device_t*> placeholders, left;
    const unsigned int held = device->get_all_children_count();
    for (unsigned int i = 0; i < held; ++i) {
        device_t* child = device->get_all_child_at(i);
        const _NODE_INFO* info = child->node_info();
        if (child->node_type() == NODE_CHANNEL && info && info->Info) {
            const int number = static_cast<const _NODE_CHANNEL_INFO*>(info->Info)->ChannelNo;
            if (wanted.count(static_cast<unsigned int>(number)) && !by_number.count(number)) {
                by_number[number] = child;
                continue;
            }
        } else if (child->node_type() == NODE_PLACEHOLDER) {
            placeholders.push_back(child);
            continue;
        }
        left.push_back(child);
    }
    const unsigned int size = wanted.empty() ? 0 : wanted.rbegin()->first + 1;
    std::vector<device_t*> list;
    list.reserve(size);
    for (unsigned int position = 0; position < size; ++position) {
        device_t* node = nullptr;
        auto listed = wanted.find(position);
        auto kept = by_number.find(static_cast<int>(position));
        if (kept != by_number.end()) {
            node = kept->second;
            by_number.erase(kept);
        } else if (listed == wanted.end() && !placeholders.empty()) {
            node = placeholders.back();
            placeholders.pop_back();
        } else {
            device_r made;
            made.x_new_instance();
            node = static_cast<device_t*>(made.x_self());
        }
        list.push_back(node);
    }
    for (device_t* node : placeholders) left.push_back(node);
    // Channels are not devices, so the device counts above do not change.
    device->delete_all_child_from_list();
    for (device_t* node : list) {
        node->set_parent(device);
        device->add_child_into_list(node);
    }
    for (device_t* node : left) node->set_parent(nullptr);
    const int id = device->node_info() ? device->node_info()->ID : 0;
    for (const auto& [position, name] : wanted) {
        device_t* node = list[position];
        node->set_online(online);
        _NODE_CHANNEL_INFO info{static_cast<int>(position), const_cast<char*>(name)};
        _NODE_INFO record{id, NODE_CHANNEL, &info, nullptr};
        node->set_device_config(DEVICE_COMMAND_INFO, &record, static_cast<int>(sizeof(record)));
    }
    // A vanished channel's own children (it has none in a tree the platform
    // builds) go with it.
    remove_subtrees(left, nullptr);
}

void device_manager_t::delete_node(int id) {
    guard g(*this);
    if (id == 0) return;
    if (device_t* device = find_device_by_id(id)) {
        delete_sn_array_from_handle(device);
        remove_subtrees({device}, nullptr);
        return;
    }
    if (device_t* group = find_group_by_id(id)) {
        remove_subtrees({group}, nullptr);
        delete_sn_array_from_vector(all_devices);
    }
}

void device_manager_t::clear_invalid_device(const int* ids, int count) {
    guard g(*this);
    if (ids && count != 0) {
        const listed_ids listed(ids, count);
        std::vector<device_t*> unlisted;
        for (const auto& [id, node] : devices)
            if (!listed.has(id)) unlisted.push_back(node);
        for (const device_t* node : unlisted) delete_sn_array_from_handle(node);
        remove_subtrees(unlisted, nullptr);
        return;
    }
    // Everything below the root goes; devices never attached below it go
    // too, since dropping their index entries would leave them to nobody.
    std::vector<device_t*> starts{root};
    for (const auto& [id, node] : devices) starts.push_back(node);
    remove_subtrees(starts, root);
    devices.clear();
    sn_map.clear();
}

void device_manager_t::clear_invalid_group(const int* ids, int count) {
    guard g(*this);
    if (!ids || count <= 0) return;
    const listed_ids listed(ids, count);
    std::vector<device_t*> unlisted;
    for (const auto& [id, node] : groups)
        if (id != 0 && !listed.has(id)) unlisted.push_back(node);
    remove_subtrees(unlisted, nullptr);
    // Removed devices took their serial numbers with them; the sweep only
    // finds devices that were not made as single devices (all_devices leaves
    // them out). With none of those it would change nothing, and it built a
    // set of every device on every load.
    if (devices.size() != all_devices.size()) delete_sn_array_from_vector(all_devices);
}

bool device_manager_t::sort(device_t* node, _SORT_MODE /*mode*/) {
    guard g(*this);
    std::vector<device_t*> dropped;
    const bool done = node ? sort_children(node, dropped) : sort_tree(root, dropped);
    for (device_t* placeholder : dropped) retire(placeholder);
    return done;
}

bool device_manager_t::filter(device_t* node, const char* text) {
    guard g(*this);
    return node ? filter_children(node, text) : filter_tree(root, text);
}

unsigned int device_manager_t::get_all_device_count() {
    guard g(*this);
    return root->get_dev_node_count();
}

device_t* device_manager_t::get_all_device_at(unsigned int index) {
    guard g(*this);
    if (static_cast<int>(index) < 0) return nullptr;
    unsigned int n = index + 1;
    device_t* current = root;
    // Depth-first over visible children; a group whose visible devices all
    // lie before the wanted one is skipped whole by its count.
    for (;;) {
        device_t* next = nullptr;
        const unsigned int count = current->get_all_children_count();
        for (unsigned int k = 0; k < count && !next; ++k) {
            device_t* child = current->get_all_child_at(k);
            if (!child->is_valid()) continue;
            if (child->is_device()) {
                if (--n == 0) return child;
            } else if (child->node_type() == NODE_GROUP) {
                const unsigned int inside = child->get_dev_node_count();
                if (inside < n) {
                    n -= inside;
                } else {
                    next = child;
                }
            } else {
                return nullptr;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
}

namespace {

template <class T>
struct _bio_binder_device_manager_ {
    static T* self(void* obj) { return static_cast<T*>(obj); }
    static device_t* node(void* p) { return static_cast<device_t*>(p); }
    static void* get_node(void* obj, int id, _NODE_TYPE type) {
        return self(obj)->get_node(id, type);
    }
    static void update_sn(void* obj, void* n, const char* sn) { self(obj)->update_sn(node(n), sn); }
    static void* find_group_by_id(void* obj, int id) { return self(obj)->find_group_by_id(id); }
    static void* find_device_by_id(void* obj, int id) { return self(obj)->find_device_by_id(id); }
    static void* find_device_by_sn(void* obj, const char* sn) {
        return self(obj)->find_device_by_sn(sn);
    }
    static void* get_root(void* obj) { return self(obj)->get_root(); }
    static void delete_node(void* obj, int id) { self(obj)->delete_node(id); }
    static void clear_invalid_device(void* obj, const int* ids, int count) {
        self(obj)->clear_invalid_device(ids, count);
    }
    static void clear_invalid_group(void* obj, const int* ids, int count) {
        self(obj)->clear_invalid_group(ids, count);
    }
    static bool sort(void* obj, void* n, _SORT_MODE mode) { return self(obj)->sort(node(n), mode); }
    static bool filter(void* obj, void* n, const char* text) {
        return self(obj)->filter(node(n), text);
    }
    static unsigned int get_all_device_count(void* obj) {
        return self(obj)->get_all_device_count();
    }
    static void* get_all_device_at(void* obj, unsigned int index) {
        return self(obj)->get_all_device_at(index);
    }
    static void lock(void* obj) { self(obj)->lock(); }
    static void unlock(void* obj) { self(obj)->unlock(); }
    static void set_channels(void* obj, void* n, const _NODE_CHANNEL_INFO* c, int count,
                             bool online) {
        self(obj)->set_channels(node(n), c, count, online);
    }
    static void add_reader(void* obj) { self(obj)->add_reader(); }
    static void remove_reader(void* obj) { self(obj)->remove_reader(); }
};

class_record_t<device_manager_vtbl_t> g_device_manager_record;

vtbl_m* fill_device_manager_tables() {
    using B = _bio_binder_device_manager_<device_manager_t>;
    device_manager_vtbl_t& t = g_device_manager_record.intf;
    vtbl_header_init(t.hdr, device_manager_r::k_uid);
    t.get_node = &B::get_node;
    t.update_sn = &B::update_sn;
    t.find_group_by_id = &B::find_group_by_id;
    t.find_device_by_id = &B::find_device_by_id;
    t.find_device_by_sn = &B::find_device_by_sn;
    t.get_root = &B::get_root;
    t.delete_node = &B::delete_node;
    t.clear_invalid_device = &B::clear_invalid_device;
    t.clear_invalid_group = &B::clear_invalid_group;
    t.sort = &B::sort;
    t.filter = &B::filter;
    t.get_all_device_count = &B::get_all_device_count;
    t.get_all_device_at = &B::get_all_device_at;
    t.lock = &B::lock;
    t.unlock = &B::unlock;
    t.set_channels = &B::set_channels;
    t.add_reader = &B::add_reader;
    t.remove_reader = &B::remove_reader;
    fill_object_table<device_manager_t>(g_device_manager_record);
    return &g_device_manager_record.intf.hdr;
}

}  // namespace

void register_device_manager() {
    // Filling the record twice would rewrite tables that clients already use.
    static vtbl_m* first = fill_device_manager_tables();
    class_registry_register(first);
}

namespace {
const int g_device_manager_registered = _autorun_help_get_result_(&register_device_manager);
}
