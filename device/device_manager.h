#pragma once
// The device tree of one web-service object: a root group, indexes from
// platform id to group and device nodes and from serial number to device,
// and the recursive lock under which reloads, walks and sorts run.

#include <map>
#include <string>
#include <vector>

#include "bas/bio_base.h"
#include "bas/ipc/mutex.h"
#include "device/device_manager_ref.h"

class device_t;

class device_manager_t : public bio_base_t<device_manager_t> {
public:
    device_manager_t();
    ~device_manager_t();

    // Interface table operations; each takes the store's lock itself.
    device_t* get_node(int id, _NODE_TYPE type);
    void update_sn(device_t* node, const char* sn);
    device_t* find_group_by_id(int id);
    device_t* find_device_by_id(int id);
    device_t* find_device_by_sn(const char* sn);
    device_t* get_root() const { return root; }
    void delete_node(int id);
    void clear_invalid_device(const int* ids, int count);
    void clear_invalid_group(const int* ids, int count);
    bool sort(device_t* node, _SORT_MODE mode);
    bool filter(device_t* node, const char* text);
    unsigned int get_all_device_count();
    device_t* get_all_device_at(unsigned int index);
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    // Gives a multi-channel device exactly the listed channels, each at the
    // position its number names, updating the nodes it already has in place;
    // a device that is not a multi-channel one loses every child.
    void set_channels(device_t* device, const _NODE_CHANNEL_INFO* channels, int count, bool online);
    // The application's handles of this tree: while any is out, nodes that
    // leave the tree are retired (kept, marked) instead of freed; the last
    // handle's release frees them.
    void add_reader();
    void remove_reader();

    void delete_sn_array_from_handle(const device_t* node);
    void delete_sn_array_from_vector(const std::vector<device_t*>& list);

private:
    class guard;

    // Releases every node at or below the starts (children before parents),
    // except keep, after dropping each from every index; keep ends with no
    // children.
    void remove_subtrees(const std::vector<device_t*>& starts, const device_t* keep);
    void drop_from_indexes(const std::vector<device_t*>& removed);
    bool in_devices(const device_t* node) const;
    // Takes over the tree's reference of a node that has left the tree.
    void retire(device_t* node);
    void free_retired();

    device_t* root = nullptr;
    std::map<int, device_t*> devices;                      // not owning
    std::map<int, device_t*> groups;                       // not owning; the root under 0
    std::map<std::string, device_t*, std::less<>> sn_map;  // not owning; byte order
    std::vector<device_t*> all_devices;                    // created as type 1; not owning
    std::vector<device_t*> retired;                        // one reference each
    int readers = 0;                                       // tree handles out
    mutex_r mutex;
};
