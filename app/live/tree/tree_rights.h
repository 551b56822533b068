#pragma once
// Bits of the session's rights mask read by the tree and group list screens.

#include <cstdint>

namespace qv::tree {

inline constexpr int64_t k_right_delete_device = 0x800;
inline constexpr int64_t k_right_add_device = 0x800000;

// A camera row can be swiped to delete with the right; a group never.
inline bool can_delete_row(int64_t actor, bool is_group) {
    return !is_group && (actor & k_right_delete_device) != 0;
}
inline bool shows_add_button(int64_t actor) {
    return (actor & k_right_add_device) != 0;
}

}  // namespace qv::tree
