#include "bas/callback_m.h"

#include <atomic>
#include <new>

#include "bas/atomic.h"
#include "bas/mem.h"

callback_m* callback_m_create() {
    return new (mem_zalloc(sizeof(callback_m))) callback_m();
}

int callback_m_retain(callback_m* block) {
    return static_cast<int>(atomic_increment(&block->count));
}

int callback_m_release(callback_m* block) {
    const int64_t left = atomic_decrement(&block->count);
    if (left == 0) callback_m_free(block);
    return static_cast<int>(left);
}

void callback_m_free(callback_m* block) {
    callback_m_clear(block);
    callback_m_clear_strand(block);
    block->~callback_m();
    mem_free(block);
}

// Forwarder and destroy function are read and written atomically: one holder
// may test or clear the block (a port closing its entries) while another
// holder on another thread asks whether it is empty.
void callback_m_set_call(callback_m* block, callback_call_fn call) {
    std::atomic_ref<callback_call_fn>(block->call).store(call);
}

void callback_m_set_destroy(callback_m* block, callback_destroy_fn destroy) {
    std::atomic_ref<callback_destroy_fn>(block->destroy).store(destroy);
}

callback_call_fn callback_m_get_call(callback_m* block) {
    return std::atomic_ref<callback_call_fn>(block->call).load();
}

void* callback_m_extra_data(callback_m* block) {
    return block->storage;
}

strand_r callback_m_get_strand(callback_m* block) {
    return block->strand;
}

void callback_m_clear(callback_m* block) {
    // Cleared first, so a destroy function that drops the last holder of
    // something re-entering this block finds nothing left to destroy.
    std::atomic_ref<callback_call_fn>(block->call).store(nullptr);
    callback_destroy_fn destroy =
        std::atomic_ref<callback_destroy_fn>(block->destroy).exchange(nullptr);
    if (destroy) destroy(block->storage);
}

void callback_m_set_strand(callback_m* block, strand_r s) {
    if (s == block->strand) return;
    callback_m_clear_strand(block);
    if (s) {
        block->strand = s;
        block->strand.retain();
    }
}

void callback_m_clear_strand(callback_m* block) {
    strand_r held = block->strand;
    block->strand = strand_r();
    if (held) held.release();
}
