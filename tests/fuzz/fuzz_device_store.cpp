// Random sequences of the store operations the tree loading, the group
// editing and the call interface use, with the tree's counters checked
// after every step. Node pointers are only ever taken from the store.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/device.h"
#include "device/device_manager_ref.h"
#include "device/device_ref.h"

namespace {

// Names given to devices, channels and groups and used as filter text; the pool holds a null and
// an empty entry, so each consumer sees both.
const char* const k_names[] = {
    "Cam 1", "cam",     "",         nullptr, "\xE4\xB8\xAD\xE5\x9B\xBD", "\xE9\x95\xBF\xE5\x9F\x8E",
    "\xFF",  "a|b c|d", "Garage 2", "Home",
};
const char* const k_sns[] = {"AB12", "ab12", "", nullptr, "SN-1", "SN-2"};

// Hands out the input one byte at a time; once the input is used up every read gives 0, so a step
// cut short near the end still runs with zeros and a pool pick falls on its first entry.
class reader {
public:
    reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Maps a byte onto -1..16: byte 0 gives -1, byte 17 gives 16, and byte 18 wraps back to -1.
    int id() { return static_cast<int>(byte() % 18) - 1; }  // -1..16: collisions wanted
    template <size_t N>
    const char* pick(const char* const (&pool)[N]) {
        return pool[byte() % N];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Casts the untyped node pointers the store returns to device_t so the tree's accessors can be
// used.
device_t* as_node(void* p) {
    return static_cast<device_t*>(p);
}

// Counters must equal what the children say: visible children, and visible
// devices anywhere below.
void check_counts(const device_t* node, int depth) {
    if (depth > 64) std::abort();  // deeper than the ids allow: a cycle
    unsigned visible = 0, devices = 0;
    // Recurses before summing, so a broken parent link or a bad count deeper down aborts first.
    for (unsigned i = 0; i < node->get_all_children_count(); ++i) {
        const device_t* child = node->get_all_child_at(i);
        if (child->get_parent() != node) std::abort();
        check_counts(child, depth + 1);
        visible += child->is_valid();
        // A child adds the devices below it, plus one for itself when it is both valid and a
        // device; a group whose one child is a valid device with nothing below therefore counts 0
        // + 1 = 1.
        devices += child->get_dev_node_count() + (child->is_valid() && child->is_device());
    }
    if (visible != node->get_valid_count() || devices != node->get_dev_node_count()) std::abort();
}

// When the id names no group (for example -1 or a device's id), the root is the parent instead.
device_t* group_or_root(const device_manager_r& store, int id) {
    device_t* g = as_node(store.find_group_by_id(id));
    return g ? g : as_node(store.get_root());
}

// Fills a device record with a picked name and serial, either of which may be null; the low bit of
// the next byte chooses between a multi-device and a plain device.
void write_device(device_t* d, reader& in, int id) {
    _NODE_DEVICE_INFO info{};
    info.Name = const_cast<char*>(in.pick(k_names));
    info.SN = const_cast<char*>(in.pick(k_sns));
    _NODE_INFO record{id, in.byte() & 1 ? NODE_MULTI_DEVICE : NODE_DEVICE, &info, nullptr};
    device_r(d).set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
}

// The id is read before the operation byte, and each case reads its further bytes in a fixed
// order, so one choice shifts how every later byte is read.
void step(const device_manager_r& store, reader& in) {
    const int id = in.id();
    switch (in.byte() % 16) {
        case 0: {  // a listed group under its parent
            device_t* parent = group_or_root(store, in.id());
            // An id that already names a group is skipped so no group is appended twice, and the
            // check on the parent keeps a group from becoming its own child.
            if (store.find_group_by_id(id)) break;
            device_t* g = as_node(store.get_node(id, NODE_GROUP));
            if (g && g != parent) device_r(parent).append_child(g);
            break;
        }
        case 1: {  // a listed device placed in a group
            device_t* parent = group_or_root(store, in.id());
            device_t* d = as_node(store.get_node(id, NODE_DEVICE));
            if (!d) break;
            // The device is unlinked from its old parent before it is appended, so it never sits
            // in two child lists; a device already under this parent is left where it is.
            if (d->get_parent() && d->get_parent() != parent) {
                device_r(d->get_parent()).delete_child_from_list(d);
                device_r(parent).append_child(d);
            } else if (!d->get_parent()) {
                device_r(parent).append_child(d);
            }
            break;
        }
        case 2:
            if (device_t* d = as_node(store.find_device_by_id(id))) write_device(d, in, id);
            break;
        case 3:
            // The lookup result goes in unchecked, so an unknown id passes a null device.
            store.update_sn(store.find_device_by_id(id), in.pick(k_sns));
            break;
        case 4:
            if (device_t* d = as_node(store.find_device_by_id(id))) {
                // Positions run 0..4 whatever the device has, so get_channel is also asked for
                // channels that do not exist.
                const unsigned position = in.byte() % 5;
                if (device_t* c = as_node(device_r(d).get_channel(position))) {
                    _NODE_CHANNEL_INFO channel{static_cast<int32_t>(position),
                                               const_cast<char*>(in.pick(k_names))};
                    _NODE_INFO record{id, NODE_CHANNEL, &channel, nullptr};
                    device_r(c).set_device_config(DEVICE_COMMAND_INFO, &record, 24);
                    device_r(c).set_online(in.byte() & 1);
                }
            }
            break;
        case 5:
            if (device_t* d = as_node(store.find_device_by_id(id)))
                if (d->node_type() == NODE_MULTI_DEVICE) device_r(d).clear_children_list();
            break;
        case 6:
            if (device_t* d = as_node(store.find_device_by_id(id)))
                device_r(d).set_online(in.byte() & 1);
            break;
        case 7:
            store.delete_node(id);
            break;
        case 8:
        case 9: {
            std::vector<int> ids(in.byte() % 6);
            for (int& one : ids) one = in.id();
            // One time in three the count is two less than the list, which makes it negative for
            // lists of 0 or 1 ids; one time in four the list itself is null.
            const int count = static_cast<int>(ids.size()) - (in.byte() % 3 == 0 ? 2 : 0);
            const int* list = in.byte() % 4 ? ids.data() : nullptr;
            // An odd id, -1 included, clears devices; an even id clears groups.
            if (id % 2) {
                store.clear_invalid_device(list, count);
            } else {
                store.clear_invalid_group(list, count);
            }
            break;
        }
        case 10:
            // An id divisible by 3 passes a null group; any other id passes whatever group it
            // names, possibly none.
            store.sort(id % 3 ? store.find_group_by_id(id) : nullptr, SORT_MODE_DEFAULT);
            break;
        case 11:
            store.filter(id % 3 ? store.find_group_by_id(id) : nullptr, in.pick(k_names));
            break;
        case 12: {
            const unsigned n = store.get_all_device_count();
            // Runs two indices past the count, so reads out of range must give null or a device.
            for (unsigned i = 0; i <= n + 1; ++i) {
                device_t* d = as_node(store.get_all_device_at(i));
                if (d && !d->is_device()) std::abort();
            }
            break;
        }
        case 13: {
            device_t* d = as_node(store.find_device_by_sn(in.pick(k_sns)));
            if (d && !d->is_device()) std::abort();
            device_t* g = as_node(store.find_group_by_id(id));
            if (g && g->node_type() != NODE_GROUP) std::abort();
            device_t* f = as_node(store.find_device_by_id(id));
            if (f && !f->is_device()) std::abort();
            break;
        }
        case 14:
            store.lock();
            store.get_all_device_count();
            store.unlock();
            break;
        default: {
            // A renamed group, as the group editing writes it.
            if (device_t* g = as_node(store.find_group_by_id(id))) {
                _NODE_GROUP_INFO info{const_cast<char*>(in.pick(k_names)), nullptr};
                _NODE_INFO record{id, NODE_GROUP, &info, nullptr};
                device_r(g).set_device_config(DEVICE_COMMAND_INFO, &record, 24);
            }
            break;
        }
    }
}

}  // namespace

// Each input gets a fresh store; every step reads at least one byte, so the loop always ends, and
// the counters are checked from the root after every step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    device_manager_r store;
    store.x_new_instance();
    reader in(data, size);
    while (in.more()) {
        step(store, in);
        check_counts(as_node(store.get_root()), 0);
    }
    store.release();
    return 0;
}
