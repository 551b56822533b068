#pragma once
// Heap allocations and their bytes, made by any thread of the process while a
// counting window is open. For work that runs on the event loop's threads,
// where a per-thread count (sdk_bench_alloc.h) sees nothing; the benchmark's
// own thread must stay idle inside the window. This header defines the
// process's malloc: include it from exactly one source file of a binary.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_BENCH_PROCESS_COUNTS_ALLOCATIONS 0
#else
#define QV_BENCH_PROCESS_COUNTS_ALLOCATIONS 1
#endif

namespace bench_alloc {

// Constant-initialised, so that malloc can use them before main.
constinit inline std::atomic<bool> g_counting{false};
constinit inline std::atomic<uint64_t> g_allocations{0};
constinit inline std::atomic<uint64_t> g_bytes{0};

inline void note(std::size_t bytes) {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

struct totals {
    uint64_t allocations = 0;
    uint64_t bytes = 0;
};

// Counts from construction to close() or the end of its scope, adding what
// it saw to into; windows do not nest.
class window {
public:
    explicit window(totals& into) : into_(into) {
        start_ = {g_allocations.load(), g_bytes.load()};
        g_counting.store(true);
    }
    ~window() { close(); }
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    void close() {
        if (closed_) return;
        closed_ = true;
        g_counting.store(false);
        into_.allocations += g_allocations.load() - start_.allocations;
        into_.bytes += g_bytes.load() - start_.bytes;
    }

private:
    totals& into_;
    totals start_;
    bool closed_ = false;
};

// False when the build replaces the allocator (sanitizers): the counts then
// read 0 and mean nothing.
inline constexpr bool k_counts_allocations = QV_BENCH_PROCESS_COUNTS_ALLOCATIONS != 0;

}  // namespace bench_alloc

#if QV_BENCH_PROCESS_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    bench_alloc::note(n);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    bench_alloc::note(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    bench_alloc::note(n);
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    bench_alloc::note(n);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    bench_alloc::note(n);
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
