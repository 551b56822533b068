#include "app/platform/picture_buffers.h"

#include <cassert>

namespace qv::plat {

namespace {

std::size_t bytes_of(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(uint32_t);
}

}  // namespace

PictureBuffers::Writing PictureBuffers::write(int width, int height) {
    std::unique_lock writer(write_lock_);
    int slot = -1;
    uint64_t epoch = 0;
    std::array<bool, k_buffers> idle{};
    {
        std::lock_guard state(state_lock_);
        for (int i = 0; i < k_buffers; ++i) {
            idle[static_cast<std::size_t>(i)] = i != newest_ && i != reading_;
            // Three buffers, at most two of them taken: there is always one.
            if (slot < 0 && idle[static_cast<std::size_t>(i)]) slot = i;
        }
        assert(slot >= 0);
        epoch = epoch_;
    }
    // Buffers that are neither the newest nor being painted are the
    // writer's alone (the painter only ever takes the newest): they are
    // let go and made anew outside the lock.
    for (int i = 0; i < k_buffers; ++i) {
        PixelBuffer& b = buffers_[static_cast<std::size_t>(i)];
        if (!idle[static_cast<std::size_t>(i)] || (b.width == width && b.height == height))
            continue;
        held_ -= b.block.size();
        b = PixelBuffer{};
    }
    PixelBuffer& b = buffers_[static_cast<std::size_t>(slot)];
    if (!b.pixels()) {
        b.block = PageBlock(bytes_of(width, height));
        b.width = width;
        b.height = height;
        held_ += b.block.size();
        ++made_;
    }
    return Writing(*this, std::move(writer), slot, epoch);
}

void PictureBuffers::Writing::publish() {
    {
        std::lock_guard state(owner_.state_lock_);
        if (owner_.epoch_ == epoch_) owner_.newest_ = slot_;
    }
    writer_.unlock();
}

PictureBuffers::Reading PictureBuffers::read() {
    std::lock_guard state(state_lock_);
    assert(reading_ < 0 && "one read at a time");
    reading_ = newest_;
    return Reading(*this, reading_);
}

PictureBuffers::Reading::~Reading() {
    std::lock_guard state(owner_.state_lock_);
    owner_.reading_ = -1;
}

void PictureBuffers::clear() {
    std::lock_guard state(state_lock_);
    newest_ = -1;
    ++epoch_;
}

bool PictureBuffers::has_picture() const {
    std::lock_guard state(state_lock_);
    return newest_ >= 0;
}

}  // namespace qv::plat
