#pragma once
// The reference-counted callback block that crosses interface tables as a
// plain pointer and is shared by everybody who holds it.

#include <atomic>
#include <cstdint>

#include "bas/atomic.h"
#include "bas/strand_ref.h"

// Bytes a bound target may occupy inside the block before it goes to the heap:
// an object pointer plus a member-function pointer fit.
inline constexpr int k_callback_storage_size = 24;

using callback_call_fn = void (*)();  // cast to the typed forwarder of the signature
using callback_destroy_fn = void (*)(void* storage);

struct callback_m {
    int64_t count = 1;
    callback_call_fn call = nullptr;
    callback_destroy_fn destroy = nullptr;
    strand_r strand;  // a reference is held while set
    alignas(8) unsigned char storage[k_callback_storage_size] = {};
};

callback_m* callback_m_create();
void callback_m_free(callback_m* block);
void callback_m_set_call(callback_m* block, callback_call_fn call);
void callback_m_set_destroy(callback_m* block, callback_destroy_fn destroy);

// Every operation of a socket retains its callback and releases it after the
// report, and every emit reads the forwarder and the strand: these are inline
// so that a message does not pay a call into another library for each.
inline int callback_m_retain(callback_m* block) {
    return static_cast<int>(atomic_increment(&block->count));
}
// At 0 the block is freed: bound target destroyed, strand released.
inline int callback_m_release(callback_m* block) {
    const int64_t left = atomic_decrement(&block->count);
    if (left == 0) callback_m_free(block);
    return static_cast<int>(left);
}
// Forwarder and destroy function are read and written atomically: one holder
// may test or clear the block (a port closing its entries) while another
// holder on another thread asks whether it is empty.
inline callback_call_fn callback_m_get_call(callback_m* block) {
    return std::atomic_ref<callback_call_fn>(block->call).load();
}
inline void* callback_m_extra_data(callback_m* block) {
    return block->storage;
}
// Not retained.
inline strand_r callback_m_get_strand(callback_m* block) {
    return block->strand;
}
// Destroys the bound target (once) and clears forwarder and destroy function.
void callback_m_clear(callback_m* block);
void callback_m_set_strand(callback_m* block, strand_r s);
void callback_m_clear_strand(callback_m* block);
