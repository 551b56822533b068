#include "bas/callback_m.h"

#include <atomic>
#include <new>

#include "bas/atomic.h"
#include "bas/mem.h"

callback_m* callback_m_create() {
    return new (mem_zalloc(sizeof(callback_m))) callback_m();
}

void callback_m_free(callback_m* block) {
    callback_m_clear(block);
    callback_m_clear_strand(block);
    block->~callback_m();
    mem_free(block);
}

// Written atomically, as callback_m_get_call reads them (callback_m.h).
void callback_m_set_call(callback_m* block, callback_call_fn call) {
    std::atomic_ref<callback_call_fn>(block->call).store(call);
}

void callback_m_set_destroy(callback_m* block, callback_destroy_fn destroy) {
    std::atomic_ref<callback_destroy_fn>(block->destroy).store(destroy);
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
