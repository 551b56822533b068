#pragma once
// Heap allocations and their bytes, counted while a window is open, over one
// of two reaches:
// - this_thread: only the allocations of the thread that opened the window,
//   so that the event loop's other threads and the benchmark library do not
//   blur a figure of work done on that thread;
// - whole_process: those of every thread, for work that runs on the event
//   loop's threads, where a per-thread count sees nothing; the benchmark's
//   own thread must then stay idle inside the window.
// Every malloc of the process passes through here. This header defines the
// process's malloc: include it from exactly one source file of a binary.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_BENCH_COUNTS_ALLOCATIONS 0
#else
#define QV_BENCH_COUNTS_ALLOCATIONS 1
#endif

namespace bench_alloc {

struct totals {
    uint64_t allocations = 0;
    uint64_t bytes = 0;
};

// Constant-initialised, so that malloc can use them before main and reading
// them inside malloc needs no initialisation of its own.
constinit inline std::atomic<bool> g_counting{false};
constinit inline std::atomic<uint64_t> g_allocations{0};
constinit inline std::atomic<uint64_t> g_bytes{0};
constinit thread_local bool t_counting = false;
constinit thread_local totals t_totals{};

inline void note(std::size_t bytes) {
    if (t_counting) {
        ++t_totals.allocations;
        t_totals.bytes += bytes;
    }
    if (!g_counting.load(std::memory_order_relaxed)) return;
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

enum class reach { this_thread, whole_process };

// Counts from construction to close() or the end of its scope, adding what
// it saw to into; windows of one reach do not nest.
class window {
public:
    window(totals& into, reach r) : into_(into), reach_(r) {
        if (reach_ == reach::this_thread) {
            start_ = t_totals;
            t_counting = true;
        } else {
            start_ = {g_allocations.load(), g_bytes.load()};
            g_counting.store(true);
        }
    }
    ~window() { close(); }
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    void close() {
        if (closed_) return;
        closed_ = true;
        totals now;
        if (reach_ == reach::this_thread) {
            t_counting = false;
            now = t_totals;
        } else {
            g_counting.store(false);
            now = {g_allocations.load(), g_bytes.load()};
        }
        into_.allocations += now.allocations - start_.allocations;
        into_.bytes += now.bytes - start_.bytes;
    }

private:
    totals& into_;
    const reach reach_;
    totals start_;
    bool closed_ = false;
};

// False when the build replaces the allocator (sanitizers): the counts then
// read 0 and mean nothing.
inline constexpr bool k_counts_allocations = QV_BENCH_COUNTS_ALLOCATIONS != 0;

}  // namespace bench_alloc

#if QV_BENCH_COUNTS_ALLOCATIONS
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
