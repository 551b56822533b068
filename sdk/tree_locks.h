#pragma once
// The locks of the trees handed to the application. A node call has only the
// node, not its tree, so it takes the lock of every tree the application
// holds a handle of (normally one): a reload of a tree on the web-service
// strand holds that tree's lock for its whole pass, and a reader holding it
// never sees a node half rebuilt or released under it.

#include <vector>

#include "bas/retained.h"
#include "device/device_manager_ref.h"

// sdk_tree_get and sdk_tree_release: one entry per handle.
void tree_locks_add(const device_manager_r& tree);
void tree_locks_remove(const device_manager_r& tree);

// Holds the lock of every listed tree (or of the one given) for its scope.
class tree_read_guard {
public:
    tree_read_guard();
    explicit tree_read_guard(const device_manager_r& tree);
    ~tree_read_guard();
    tree_read_guard(const tree_read_guard&) = delete;
    tree_read_guard& operator=(const tree_read_guard&) = delete;

private:
    std::vector<retained<device_manager_r>> locked_;
};
