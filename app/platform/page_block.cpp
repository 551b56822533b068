#include "app/platform/page_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace qv::plat {

namespace {

// The large page of x86-64 (and of arm64 with 4 KiB pages): what the
// kernel's transparent large pages are made of.
constexpr std::size_t k_large_page_bytes = std::size_t{2} << 20;

std::size_t rounded_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

PageBlock::PageBlock(std::size_t bytes) {
    if (bytes == 0) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (bytes < k_large_page_bytes) {
        length_ = rounded_up(bytes, page);
        base_ =
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base_ == MAP_FAILED) {
            base_ = nullptr;
            length_ = 0;
            throw std::bad_alloc();
        }
        return;
    }
    // Mapped one large page longer than needed, then trimmed at both ends
    // to a start on a large page's boundary.
    length_ = rounded_up(bytes, k_large_page_bytes);
    const std::size_t mapped = length_ + k_large_page_bytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        length_ = 0;
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = rounded_up(start, k_large_page_bytes);
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - length_;
    if (head > 0) ::munmap(raw, head);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length_), tail);
    base_ = reinterpret_cast<void*>(aligned);
    // Advice only: without large pages the block stays as it is.
    ::madvise(base_, length_, MADV_HUGEPAGE);
}

PageBlock::~PageBlock() {
    release();
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), length_(std::exchange(other.length_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void PageBlock::release() {
    if (base_) ::munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
}

}  // namespace qv::plat
