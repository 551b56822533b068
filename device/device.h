#pragma once
// One node of the device tree: its records, its place in the tree, its
// online and visible flags and the counters the store's walks read.

#include <cstdint>
#include <vector>

#include "bas/bio_base.h"
#include "device/node_records.h"

class device_t : public bio_base_t<device_t> {
public:
    // Channel numbers come from the platform's device list and are used as
    // list positions; recorders have at most a few hundred channels, so a
    // larger position is a corrupt list and must not create that many nodes.
    static constexpr unsigned int k_max_channel_position = 4096;

    device_t();
    virtual ~device_t();

    // Interface table operations.
    void get_device_config(_DEVICE_COMMAND command, void** record, int* size);
    void set_device_config(_DEVICE_COMMAND command, void* record, int size);
    device_t* get_parent() const { return parent; }
    void clear_children_list();
    unsigned int get_children_count() const { return valid_count; }
    device_t* get_child_at(unsigned int index) const;
    void append_child(device_t* child);
    void remove_child(device_t* child);
    bool delete_child_from_list(device_t* child);
    device_t* get_channel(unsigned int index);
    void set_online(bool flag) { online = flag; }
    bool is_online() const { return online; }
    void set_valid(bool flag);
    bool is_valid() const { return valid; }
    // A node the store took out of the tree while the application may still
    // hold it: it stays allocated, and the call interface refuses it.
    void set_retired() { retired = true; }
    bool is_retired() const { return retired; }

    // Used by the store and the sort.
    unsigned int get_all_children_count() const {
        return static_cast<unsigned int>(children.size());
    }
    device_t* get_all_child_at(unsigned int index) const;
    // Re-listing for the sort: neither touches parent links or device counts.
    void add_child_into_list(device_t* child);
    void delete_all_child_from_list();
    void set_parent(device_t* node) { parent = node; }
    unsigned int get_valid_count() const { return valid_count; }
    unsigned int get_dev_node_count() const { return dev_node_count; }
    void clear_node();

    // The node's records without the side effect of a command-1 read.
    const _NODE_INFO* node_info() const { return info; }
    _NODE_TYPE node_type() const { return info ? info->NodeType : NODE_PLACEHOLDER; }
    bool is_device() const { return node_type_is_device(node_type()); }

private:
    // Visible devices at or below child, as counted into its ancestors.
    static unsigned int counted_devices(const device_t* child);
    // Adds delta to dev_node_count of node and every ancestor above it.
    static void add_device_count(device_t* node, int64_t delta);
    bool is_ancestor_or_self(const device_t* node) const;
    bool write_kind_conflicts(_NODE_TYPE type) const;
    // Replaces a text the node getters hand to the application: an equal
    // text keeps its copy, a changed one keeps the old copy until the node
    // goes, so a pointer handed out earlier never dangles.
    char* handed_out_text(char* old, const char* source);
    void write_channel(const _NODE_INFO& record);
    void write_group(const _NODE_INFO& record);
    void write_device(const _NODE_INFO& record);
    void write_transfer(const _NODE_TRANSFER_INFO& source);

    _NODE_INFO* info;
    _NODE_TRANSFER_INFO* transfer;
    device_t* parent = nullptr;       // not owned
    std::vector<device_t*> children;  // one reference of each
    bool online = false;
    bool valid = true;
    bool retired = false;
    std::vector<char*> superseded;    // texts handed out before a change
    unsigned int valid_count = 0;     // visible children
    unsigned int dev_node_count = 0;  // visible devices anywhere below
};
