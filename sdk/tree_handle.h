#pragma once
// Making a tree handle from a store: sdk_tree_get does it with the session's
// tree, and a store built by hand can be handed out the same way.

#include "device/device_manager_ref.h"
#include "sdk/sdk_types.h"

// A new handle taking over one reference of store; its lock joins the ones
// the node calls take.
sdk_tree_handle tree_handle_new(const device_manager_r& store);
