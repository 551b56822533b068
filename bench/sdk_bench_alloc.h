#pragma once
// Heap allocations made by one thread while it keeps a counting window open.
// Every malloc of the process passes through here; only those of a thread
// inside its window are counted, so the event loop's other threads and the
// benchmark library do not blur the figure. This header defines the
// process's malloc: include it from exactly one source file of a binary.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SDK_BENCH_COUNTS_ALLOCATIONS 0
#else
#define QV_SDK_BENCH_COUNTS_ALLOCATIONS 1
#endif

namespace sdk_bench {

// Constant-initialised, so that reading them inside malloc needs no
// initialisation of its own.
constinit thread_local bool t_counting = false;
constinit thread_local uint64_t t_allocations = 0;

inline void note_allocation() {
    if (t_counting) ++t_allocations;
}

// Counts this thread's allocations from construction until count() or the
// end of its scope; windows do not nest.
class alloc_window {
public:
    alloc_window() : start_(t_allocations) { t_counting = true; }
    ~alloc_window() { t_counting = false; }
    alloc_window(const alloc_window&) = delete;
    alloc_window& operator=(const alloc_window&) = delete;

    uint64_t count() const { return t_allocations - start_; }

private:
    uint64_t start_;
};

// False when the build replaces the allocator (sanitizers): the counts
// then read 0 and mean nothing.
inline constexpr bool k_counts_allocations = QV_SDK_BENCH_COUNTS_ALLOCATIONS != 0;

}  // namespace sdk_bench

#if QV_SDK_BENCH_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    sdk_bench::note_allocation();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    sdk_bench::note_allocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    sdk_bench::note_allocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    sdk_bench::note_allocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    sdk_bench::note_allocation();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}
#endif
