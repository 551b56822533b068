/*
 * Implements one node of the device tree: a zeroed _NODE_INFO and _NODE_TRANSFER_INFO pair, plus a
 * child list that holds a reference to each child. The Info block is allocated on the first INFO
 * write and read by node kind. set_device_config copies records in, replacing texts only when they
 * differ, and get_device_config hands out the node's own record. Each append, removal,
 * kind-changing write or visibility change pushes a device-count delta up the parent chain to keep
 * each ancestor's dev_node_count current. The methods reach clients through a function table that
 * is filled once and registered at static initialisation.
 */
#include "device/device.h"

#include <algorithm>
#include <cstring>

#include "bas/class_record.h"
#include "bas/mem.h"
#include "device/device_ref.h"
#include "device/hzconvert.h"

// Constant-initialised, so it is ready before any unit's static initialiser
// (the registration below included) can reach the sort.
constinit const hzconvert_t g_hzconvert(CODE_TYPE_UTF8);

namespace {

// The Info block layouts a node can carry; none marks a type that set_device_config refuses to
// write.
enum class record_kind { none, device, group, channel };

// NODE_DEVICE and NODE_MULTI_DEVICE share one layout, so rewriting a node from one to the other is
// not a kind conflict.
record_kind kind_of(int32_t type) {
    switch (type) {
        case NODE_DEVICE:
        case NODE_MULTI_DEVICE:
            return record_kind::device;
        case NODE_GROUP:
            return record_kind::group;
        case NODE_CHANNEL:
            return record_kind::channel;
        default:
            return record_kind::none;
    }
}

// The copy is made before the old text is freed, so a record read from this
// very node can be written back. A text that did not change stays as it is:
// a reload writes every record again, and most of them are the same.
char* replaced_text(char* old, const char* source) {
    if (old && source && std::strcmp(old, source) == 0) return old;
    // A null source leaves the field null once the old text is freed.
    char* copy = source ? mem_strdup(source) : nullptr;
    mem_free(old);
    return copy;
}

// Frees the text fields of a device record but not the record block, which clear_node frees
// afterwards.
void free_device_texts(_NODE_DEVICE_INFO* d) {
    char* texts[] = {d->GuId,      d->URI,        d->SN,        d->LoginKey,    d->Name,
                     d->Reserved1, d->LastUpdate, d->Channel,   d->EthernetURI, d->Reserved2,
                     d->Reserved3, d->Reserved4,  d->Reserved5, d->PowerValue,  d->Screenshot,
                     d->Software,  d->Description};
    for (char* t : texts) mem_free(t);
}

}  // namespace

// Both records start zeroed, so Info is null and no kind is fixed until the first INFO write.
device_t::device_t()
    : info(mem_typed_zalloc<_NODE_INFO>(1)), transfer(mem_typed_zalloc<_NODE_TRANSFER_INFO>(1)) {}

device_t::~device_t() {
    // The list owns one reference of every child still in it; releasing
    // them here keeps a child from outliving the node with a dangling parent.
    std::vector<device_t*> left;
    // Swapped out first so the member list is already empty while the children are released.
    left.swap(children);
    for (device_t* child : left) {
        child->parent = nullptr;
        child->release();
    }
    // After this, and once the superseded texts are freed, no pointer this node handed out is
    // valid.
    clear_node();
    for (char* text : superseded) mem_free(text);
}

char* device_t::handed_out_text(char* old, const char* source) {
    if (old && source && std::strcmp(old, source) == 0) return old;
    char* copy = source ? mem_strdup(source) : nullptr;
    // Each distinct value written parks one more copy, so superseded grows with every change until
    // the node is destroyed.
    if (old) superseded.push_back(old);
    return copy;
}

// Texts are freed according to NodeType, since Info's layout depends on it. Afterwards
// get_device_config returns a null record and set_device_config does nothing.
void device_t::clear_node() {
    if (info) {
        if (info->Info) {
            switch (kind_of(info->NodeType)) {
                case record_kind::channel:
                    mem_free(static_cast<_NODE_CHANNEL_INFO*>(info->Info)->ChannelName);
                    break;
                case record_kind::group: {
                    auto* g = static_cast<_NODE_GROUP_INFO*>(info->Info);
                    mem_free(g->Name);
                    mem_free(g->Comment);
                    break;
                }
                case record_kind::device:
                    free_device_texts(static_cast<_NODE_DEVICE_INFO*>(info->Info));
                    break;
                case record_kind::none:
                    break;
            }
            mem_free(info->Info);
        }
        mem_free(info);
        info = nullptr;
    }
    if (transfer) {
        mem_free(transfer->NATServerIP1);
        mem_free(transfer->NATServerIP2);
        mem_free(transfer->RelayServerIP);
        mem_free(transfer);
        transfer = nullptr;
    }
    parent = nullptr;
}

// Returns the node's own record, not a copy. A TRANSFER read links transfer into it and an INFO
// read unlinks it, so TransferInfo reflects the last read command.
void device_t::get_device_config(_DEVICE_COMMAND command, void** record, int* size) {
    if (!record || !size) return;
    if (!info || (command != DEVICE_COMMAND_INFO && command != DEVICE_COMMAND_TRANSFER)) {
        *record = nullptr;
        *size = 0;
        return;
    }
    info->TransferInfo = command == DEVICE_COMMAND_TRANSFER ? transfer : nullptr;
    *record = info;
    *size = static_cast<int>(sizeof(_NODE_INFO));
}

bool device_t::write_kind_conflicts(_NODE_TYPE type) const {
    // The first write of a kind fixes the record's layout; a later write of
    // another kind would treat that block as a record of a different size.
    return info->Info && kind_of(info->NodeType) != kind_of(type);
}

// size is not checked; record must point to a full _NODE_INFO. A TRANSFER write copies only the
// transfer block and leaves the kind and counts alone.
void device_t::set_device_config(_DEVICE_COMMAND command, void* record, int /*size*/) {
    if (!info || !transfer || !record) return;
    const auto& source = *static_cast<const _NODE_INFO*>(record);
    if (command == DEVICE_COMMAND_TRANSFER) {
        if (source.TransferInfo) write_transfer(*source.TransferInfo);
        return;
    }
    if (command != DEVICE_COMMAND_INFO) return;
    const _NODE_TYPE type = source.NodeType;
    if (kind_of(type) == record_kind::none || write_kind_conflicts(type)) return;
    // Measured before the write so the delta covers a node turning into a device. For example, a
    // visible node with no devices below, written as NODE_DEVICE, goes from 0 to 1 and adds 1 to
    // every ancestor.
    const int64_t counted_before = counted_devices(this);
    switch (kind_of(type)) {
        case record_kind::channel:
            write_channel(source);
            break;
        case record_kind::group:
            write_group(source);
            break;
        default:
            write_device(source);
            break;
    }
    // A placeholder that becomes a device under a parent now counts there.
    if (parent) add_device_count(parent, counted_devices(this) - counted_before);
}

void device_t::write_channel(const _NODE_INFO& record) {
    // Allocated only on the first write; later writes reuse the block, which write_kind_conflicts
    // keeps to one layout.
    if (!info->Info) info->Info = mem_typed_zalloc<_NODE_CHANNEL_INFO>(1);
    info->ID = record.ID;
    info->NodeType = record.NodeType;
    // A record without Info sets only the id and type, leaving earlier texts in place.
    if (!record.Info) return;
    const auto* src = static_cast<const _NODE_CHANNEL_INFO*>(record.Info);
    auto* dst = static_cast<_NODE_CHANNEL_INFO*>(info->Info);
    dst->ChannelNo = src->ChannelNo;
    dst->ChannelName = handed_out_text(dst->ChannelName, src->ChannelName);
}

void device_t::write_group(const _NODE_INFO& record) {
    if (!info->Info) info->Info = mem_typed_zalloc<_NODE_GROUP_INFO>(1);
    info->ID = record.ID;
    info->NodeType = record.NodeType;
    if (!record.Info) return;
    const auto* src = static_cast<const _NODE_GROUP_INFO*>(record.Info);
    auto* dst = static_cast<_NODE_GROUP_INFO*>(info->Info);
    dst->Name = handed_out_text(dst->Name, src->Name);
    dst->Comment = replaced_text(dst->Comment, src->Comment);
}

void device_t::write_device(const _NODE_INFO& record) {
    if (!info->Info) info->Info = mem_typed_zalloc<_NODE_DEVICE_INFO>(1);
    // A refresh that carries no id keeps the id the tree knows the node by.
    if (record.ID != 0 || info->ID == 0) info->ID = record.ID;
    info->NodeType = record.NodeType;
    if (!record.Info) return;
    const auto* s = static_cast<const _NODE_DEVICE_INFO*>(record.Info);
    auto* d = static_cast<_NODE_DEVICE_INFO*>(info->Info);
    // GuId, URI, SN and Name keep their earlier copies alive. Every other text is freed as soon as
    // it changes, so a pointer to one of those holds only until the next write.
    d->GuId = handed_out_text(d->GuId, s->GuId);
    d->URI = handed_out_text(d->URI, s->URI);
    d->SN = handed_out_text(d->SN, s->SN);
    d->LoginKey = replaced_text(d->LoginKey, s->LoginKey);
    d->UseTransferService = s->UseTransferService;
    d->Name = handed_out_text(d->Name, s->Name);
    d->Reserved1 = replaced_text(d->Reserved1, s->Reserved1);
    d->LastUpdate = replaced_text(d->LastUpdate, s->LastUpdate);
    d->MediaType = s->MediaType;
    d->Channel = replaced_text(d->Channel, s->Channel);
    d->EthernetURI = replaced_text(d->EthernetURI, s->EthernetURI);
    d->Reserved2 = replaced_text(d->Reserved2, s->Reserved2);
    d->Reserved3 = replaced_text(d->Reserved3, s->Reserved3);
    d->Reserved4 = replaced_text(d->Reserved4, s->Reserved4);
    d->Reserved5 = replaced_text(d->Reserved5, s->Reserved5);
    d->PowerValue = replaced_text(d->PowerValue, s->PowerValue);
    d->OpenPrivacy = s->OpenPrivacy;
    d->Share = s->Share;
    d->Screenshot = replaced_text(d->Screenshot, s->Screenshot);
    d->Software = replaced_text(d->Software, s->Software);
    d->Upgrade = s->Upgrade;
    d->Description = replaced_text(d->Description, s->Description);
}

// Ports are copied as given; each address text is replaced only when it differs.
void device_t::write_transfer(const _NODE_TRANSFER_INFO& s) {
    transfer->NATServerIP1 = replaced_text(transfer->NATServerIP1, s.NATServerIP1);
    transfer->NATServerPort1 = s.NATServerPort1;
    transfer->NATServerIP2 = replaced_text(transfer->NATServerIP2, s.NATServerIP2);
    transfer->NATServerPort2 = s.NATServerPort2;
    transfer->RelayServerIP = replaced_text(transfer->RelayServerIP, s.RelayServerIP);
    transfer->RelayServerPort = s.RelayServerPort;
}

// For example, a visible device with 3 devices below counts 4, a hidden one counts 3, and a group
// counts only what lies below it.
unsigned int device_t::counted_devices(const device_t* child) {
    return child->dev_node_count + (child->valid && child->is_device() ? 1u : 0u);
}

// A zero delta returns at once, so writes that change nothing walk no ancestors. The signed sum is
// cast back to unsigned at each level up to the root.
void device_t::add_device_count(device_t* node, int64_t delta) {
    if (delta == 0) return;
    for (device_t* p = node; p; p = p->parent)
        p->dev_node_count = static_cast<unsigned int>(p->dev_node_count + delta);
}

// Walks up from this node, so an append that would form a cycle is caught in as many steps as the
// tree is deep.
bool device_t::is_ancestor_or_self(const device_t* node) const {
    for (const device_t* p = this; p; p = p->parent)
        if (p == node) return true;
    return false;
}

void device_t::append_child(device_t* child) {
    // A node sits in one list at a time (the list holds its only tree
    // reference), and never below itself: either would double a release or
    // make the walks endless. Such an append is ignored.
    if (!child || child->parent || is_ancestor_or_self(child)) return;
    child->parent = this;
    children.push_back(child);
    if (child->valid) ++valid_count;
    // The child's whole subtree joins every ancestor's count. For example, a group holding 5
    // visible devices adds 5 here and at each level above.
    add_device_count(this, counted_devices(child));
}

// Does not release the child: the list's reference passes to the caller, which is why remove_child
// releases only after a success.
bool device_t::delete_child_from_list(device_t* child) {
    if (!child) return false;
    // Searched from the back: removals walk subtrees from their last node.
    auto it = std::find(children.rbegin(), children.rend(), child);
    if (it == children.rend()) return false;
    // std::next(it).base() turns the reverse iterator into the forward iterator of the same
    // element.
    children.erase(std::next(it).base());
    if (child->valid) --valid_count;
    add_device_count(this, -static_cast<int64_t>(counted_devices(child)));
    // Out of the list the node is no longer this one's to reach: a parent
    // link left behind would dangle once this node is released.
    child->parent = nullptr;
    return true;
}

void device_t::remove_child(device_t* child) {
    if (delete_child_from_list(child)) child->release();
}

// Links are cut and counts are undone for all children before the first release, so no child is
// released while still pointing here.
void device_t::clear_children_list() {
    std::vector<device_t*> left;
    left.swap(children);
    for (device_t* child : left) {
        if (child->valid) --valid_count;
        add_device_count(this, -static_cast<int64_t>(counted_devices(child)));
        child->parent = nullptr;
    }
    for (device_t* child : left) child->release();
}

device_t* device_t::get_all_child_at(unsigned int index) const {
    return index < children.size() ? children[index] : nullptr;
}

// The index counts visible children only. When all children are visible it indexes directly;
// otherwise it scans. For example, [A visible, B hidden, C visible] gives index 1 = C.
device_t* device_t::get_child_at(unsigned int index) const {
    if (index >= valid_count) return nullptr;
    if (valid_count == children.size()) return children[index];
    for (device_t* child : children) {
        if (!child->valid) continue;
        if (index-- == 0) return child;
    }
    return nullptr;
}

void device_t::add_child_into_list(device_t* child) {
    if (!child) return;
    children.push_back(child);
    if (child->valid) ++valid_count;
}

// Drops the list without releasing anything; the references pass to whoever re-lists the children.
void device_t::delete_all_child_from_list() {
    children.clear();
    valid_count = 0;
}

// Fills every position up to index with fresh nodes and leaves the device counts untouched. For
// example, index 3 on a multi-device with 1 child creates 3 nodes, at positions 1 to 3.
device_t* device_t::get_channel(unsigned int index) {
    if (node_type() != NODE_MULTI_DEVICE || index >= k_max_channel_position) return nullptr;
    while (children.size() <= index) {
        device_r made;
        made.x_new_instance();
        auto* channel = static_cast<device_t*>(made.x_self());
        channel->parent = this;
        children.push_back(channel);
        if (channel->valid) ++valid_count;
    }
    return children[index];
}

// Hiding touches only the parent's visible count and, for a device, removes one device from the
// parent and each ancestor above it.
void device_t::set_valid(bool flag) {
    if (valid == flag) return;
    valid = flag;
    if (!parent) return;
    if (!flag) {
        --parent->valid_count;
        if (is_device()) add_device_count(parent, -1);
        return;
    }
    // Walked upwards rather than recursively: every hidden ancestor up to
    // the first visible one becomes visible and is counted in its parent.
    for (device_t* node = this; node && node->parent; node = node->parent) {
        device_t* up = node->parent;
        const bool up_was_valid = up->valid;
        up->valid = true;
        ++up->valid_count;
        if (node->is_device()) add_device_count(up, 1);
        if (up_was_valid) break;
    }
}

namespace {

// Static trampolines cast the table's void* object, and any node argument, back to T and forward
// the call.
template <class T>
struct _bio_binder_device_ {
    static T* self(void* obj) { return static_cast<T*>(obj); }
    static void get_device_config(void* obj, _DEVICE_COMMAND c, void** r, int* s) {
        self(obj)->get_device_config(c, r, s);
    }
    static void set_device_config(void* obj, _DEVICE_COMMAND c, void* r, int s) {
        self(obj)->set_device_config(c, r, s);
    }
    static void* get_parent(void* obj) { return self(obj)->get_parent(); }
    static void clear_children_list(void* obj) { self(obj)->clear_children_list(); }
    static unsigned int get_children_count(void* obj) { return self(obj)->get_children_count(); }
    static void* get_child_at(void* obj, unsigned int i) { return self(obj)->get_child_at(i); }
    static void append_child(void* obj, void* c) { self(obj)->append_child(static_cast<T*>(c)); }
    static void remove_child(void* obj, void* c) { self(obj)->remove_child(static_cast<T*>(c)); }
    static bool delete_child_from_list(void* obj, void* c) {
        return self(obj)->delete_child_from_list(static_cast<T*>(c));
    }
    static void* get_channel(void* obj, unsigned int i) { return self(obj)->get_channel(i); }
    static void set_online(void* obj, bool f) { self(obj)->set_online(f); }
    static bool is_online(void* obj) { return self(obj)->is_online(); }
    static void set_valid(void* obj, bool f) { self(obj)->set_valid(f); }
    static bool is_valid(void* obj) { return self(obj)->is_valid(); }
    static bool is_retired(void* obj) { return self(obj)->is_retired(); }
};

// A single record that fill_device_tables fills and the class registry receives.
class_record_t<device_vtbl_t> g_device_record;

vtbl_m* fill_device_tables() {
    using B = _bio_binder_device_<device_t>;
    device_vtbl_t& t = g_device_record.intf;
    vtbl_header_init(t.hdr, device_r::k_uid);
    t.get_device_config = &B::get_device_config;
    t.set_device_config = &B::set_device_config;
    t.get_parent = &B::get_parent;
    t.clear_children_list = &B::clear_children_list;
    t.get_children_count = &B::get_children_count;
    t.get_child_at = &B::get_child_at;
    t.append_child = &B::append_child;
    t.remove_child = &B::remove_child;
    t.delete_child_from_list = &B::delete_child_from_list;
    t.get_channel = &B::get_channel;
    t.set_online = &B::set_online;
    t.is_online = &B::is_online;
    t.set_valid = &B::set_valid;
    t.is_valid = &B::is_valid;
    t.is_retired = &B::is_retired;
    fill_object_table<device_t>(g_device_record);
    return &g_device_record.intf.hdr;
}

}  // namespace

void register_device() {
    // Filling the record twice would rewrite tables that clients already use.
    static vtbl_m* first = fill_device_tables();
    class_registry_register(first);
}

namespace {
// Runs registration while this unit's statics are initialised.
const int g_device_registered = _autorun_help_get_result_(&register_device);
}
