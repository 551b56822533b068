// The tree calls: a handle of the session's device tree and the store's
// whole-tree queries.

#include "device/device_manager_ref.h"
#include "sdk/holders.h"
#include "sdk/node_read.h"
#include "sdk/sdk_tree.h"
#include "sdk/tree_handle.h"
#include "sdk/tree_locks.h"
#include "server/websvc_ref.h"

namespace {

// Runs read(store) on the tree's own reference, under the tree's lock.
template <class Read>
int with_tree(sdk_tree_handle tree, Read read) {
    // An empty reference means sdk_tree_release has already taken the store from this handle.
    const retained<device_manager_r> held_tree = tree->hold<device_manager_r>();
    if (!held(held_tree)) return SDK_ERR_NO_OBJECT;
    // The single-tree guard locks only this tree and holds the lock while read runs, so a reload
    // cannot rebuild or release nodes under it.
    const tree_read_guard guard(held_tree.get());
    return read(held_tree.get());
}

}  // namespace

// Registers the handle as a reader and adds the store to the lock list, so the guards of the node
// calls lock it too; the holder then takes over the caller's reference.
sdk_tree_handle tree_handle_new(const device_manager_r& store) {
    // Nodes that leave the tree while this handle is out are kept for it.
    store.add_reader();
    tree_locks_add(store);
    return holder_new<sdk_tree_holder>(store.x_self());
}

int sdk_tree_get(sdk_server_handle server, sdk_tree_handle* out) {
    if (!server || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<websvc_r> session = server->hold<websvc_r>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    // get_tree gives a reference of our own, which tree_handle_new's holder takes over; an empty
    // store answers SDK_ERR_PARAM and *out stays null.
    const device_manager_r store = session.get().get_tree();  // one reference for us
    if (!store) return SDK_ERR_PARAM;
    *out = tree_handle_new(store);
    return SDK_OK;
}

int sdk_tree_release(sdk_tree_handle tree) {
    if (!tree) return SDK_ERR_PARAM;
    // take empties the handle, so a second release answers SDK_ERR_NO_OBJECT. The store leaves the
    // lock list before its reader registration goes, the reverse of tree_handle_new.
    const retained<device_manager_r> store = tree->take<device_manager_r>();
    if (!held(store)) return SDK_ERR_NO_OBJECT;
    tree_locks_remove(store.get());
    store.get().remove_reader();
    return SDK_OK;
}

int sdk_tree_get_root(sdk_tree_handle tree, sdk_node_handle* out) {
    if (!tree || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    return with_tree(tree, [&](const device_manager_r& s) {
        *out = node_handle_of(s.get_root());
        return SDK_OK;
    });
}

int sdk_tree_find_by_sn(sdk_tree_handle tree, const char* sn, sdk_node_handle* out) {
    if (!tree || !sn || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    return with_tree(tree, [&](const device_manager_r& s) {
        *out = node_handle_of(s.find_device_by_sn(sn));
        return SDK_OK;
    });
}

int sdk_tree_sort(sdk_tree_handle tree, sdk_node_handle node, _SORT_MODE mode) {
    if (!tree) return SDK_ERR_PARAM;
    // 1 tells the caller the store did not sort.
    return with_tree(tree, [&](const device_manager_r& s) {
        // The node is checked for retirement while the tree's lock is held, before sort sees it.
        if (node_retired(node)) return SDK_ERR_NO_OBJECT;
        return s.sort(node, mode) ? 0 : 1;
    });
}

int sdk_tree_get_device_count(sdk_tree_handle tree, int* out) {
    if (!tree || !out) return SDK_ERR_PARAM;
    return with_tree(tree, [&](const device_manager_r& s) {
        *out = static_cast<int>(s.get_all_device_count());
        return SDK_OK;
    });
}

int sdk_tree_get_device_at(sdk_tree_handle tree, int index, sdk_node_handle* out) {
    // A negative index is refused here, before the cast to unsigned would turn it into a huge
    // index.
    if (!tree || !out || index < 0) return SDK_ERR_PARAM;
    *out = nullptr;
    return with_tree(tree, [&](const device_manager_r& s) {
        *out = node_handle_of(s.get_all_device_at(static_cast<unsigned int>(index)));
        return SDK_OK;
    });
}
