/*
 * Allocation wrappers over the C allocator that never hand back null. A request for zero bytes is
 * raised to one, so a null result can only mean exhausted memory, and that case aborts through
 * out_of_memory. The copy and zero helpers skip the C call when n is 0.
 */
#include "bas/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void out_of_memory(uint32_t n) {
    std::fprintf(stderr, "fatal: out of memory allocating %u bytes\n", n);
    std::abort();
}

}  // namespace

void* mem_malloc(uint32_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) out_of_memory(n);
    return p;
}

void* mem_zalloc(uint32_t n) {
    void* p = std::calloc(1, n ? n : 1);
    if (!p) out_of_memory(n);
    return p;
}

void* mem_realloc(void* p, uint32_t n) {
    void* q = std::realloc(p, n ? n : 1);
    if (!q) out_of_memory(n);
    return q;
}

void mem_free(void* p) {
    std::free(p);
}

char* mem_strdup(const char* text) {
    const size_t len = std::strlen(text);
    // The block comes zeroed from mem_zalloc, so only len bytes are copied and the terminator is
    // already in place.
    char* copy = static_cast<char*>(mem_zalloc(static_cast<uint32_t>(len + 1)));
    std::memcpy(copy, text, len);
    return copy;
}

void* mem_copy(void* dst, const void* src, uint32_t n) {
    // With n of 0, memcpy is not called at all, so dst is returned even when either pointer is
    // null.
    return n ? std::memcpy(dst, src, n) : dst;
}

void* mem_zero(void* buffer, uint32_t n) {
    return n ? std::memset(buffer, 0, n) : buffer;
}
