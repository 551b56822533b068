#pragma once
// A block of memory mapped on its own, for a large buffer that lives long
// and is written whole over and over (a picture's pixels). From one large
// page up it is aligned to large pages and the kernel is asked to back it
// with them: a frame-sized buffer then takes a handful of address
// translations instead of thousands, which a thread alternating between two
// such buffers every frame otherwise misses in the processor's tables, and
// its first writes fault a few times instead of once per small page. Where
// the kernel has no large pages to give, the block is plain pages. The
// mapping goes with the object.

#include <cstddef>

namespace qv::plat {

class PageBlock {
public:
    PageBlock() = default;
    // Throws std::bad_alloc when no mapping can be made.
    explicit PageBlock(std::size_t bytes);
    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept;
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    void* data() const { return base_; }
    // The bytes mapped: those asked for, rounded up to whole pages.
    std::size_t size() const { return length_; }

private:
    void release();

    void* base_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace qv::plat
