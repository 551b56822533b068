#pragma once
// The pixel buffers between a thread that converts pictures and the UI
// thread that paints them: the writer fills a buffer nobody reads and then
// makes it the newest picture; the painter holds the newest while it paints,
// and the writer meanwhile fills another. A buffer is made when it is first
// written at a picture size and kept for every later picture of that size,
// so once warm a picture costs no allocation (a frame-sized block, freshly
// mapped, costs its page faults on every frame); when the size changes, the
// buffers of the old size go as soon as nobody holds them.
//
// Threads and locks:
//   writers (a player's display thread)   write(): write_lock_ from start to
//       publish, state_lock_ briefly to take a buffer and to publish it
//   painter (the UI thread)               read(): state_lock_ briefly to take
//       the newest buffer and to let it go; never write_lock_, so a paint
//       never waits for a conversion
//   any thread                            clear(), has_picture(): state_lock_
// write_lock_ comes before state_lock_; nothing takes them the other way.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/platform/page_block.h"

namespace qv::plat {

// 32-bit pixels, rows packed.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    PageBlock block;

    // Null until the buffer is made.
    uint32_t* pixels() const { return static_cast<uint32_t*>(block.data()); }
    int bytes_per_line() const { return width * 4; }
};

class PictureBuffers {
public:
    // The painter holds at most one buffer, one more is the newest picture,
    // and the writer fills a third: it never has to wait for the painter.
    static constexpr int k_buffers = 3;

    // A buffer being written: no one else touches it while the Writing
    // lives. One that goes unpublished is not shown.
    class Writing {
    public:
        Writing(Writing&&) = delete;
        PixelBuffer& buffer() { return owner_.buffers_[static_cast<std::size_t>(slot_)]; }
        // Makes the buffer the newest picture, unless clear() came since the
        // write began: a picture begun before a clear does not come back.
        // Ends the write: the buffer is the painter's from here on.
        void publish();

    private:
        friend class PictureBuffers;
        Writing(PictureBuffers& owner, std::unique_lock<std::mutex> writer, int slot,
                uint64_t epoch)
            : owner_(owner), writer_(std::move(writer)), slot_(slot), epoch_(epoch) {}
        PictureBuffers& owner_;
        std::unique_lock<std::mutex> writer_;
        const int slot_;
        const uint64_t epoch_;
    };

    // The newest picture, held for the painter until the Reading goes.
    class Reading {
    public:
        Reading(Reading&&) = delete;
        ~Reading();
        // Null when there is no picture.
        const PixelBuffer* buffer() const {
            return slot_ < 0 ? nullptr : &owner_.buffers_[static_cast<std::size_t>(slot_)];
        }

    private:
        friend class PictureBuffers;
        Reading(PictureBuffers& owner, int slot) : owner_(owner), slot_(slot) {}
        PictureBuffers& owner_;
        const int slot_;
    };

    // Writer: a buffer of width x height (both positive) that neither is
    // the newest picture nor is being painted; made anew when its size
    // differs, and idle buffers of another size are let go. Writers queue
    // behind one another.
    Writing write(int width, int height);
    // Painter, one read at a time.
    Reading read();
    // No picture until the next one is published.
    void clear();
    bool has_picture() const;
    // Buffers made so far: each is made once per picture size.
    int buffers_made() const { return made_.load(); }
    // Bytes the buffers hold now, in whole pages.
    std::size_t bytes_held() const { return held_.load(); }

private:
    std::mutex write_lock_;
    mutable std::mutex state_lock_;
    // Under state_lock_: the newest picture and the one being painted (-1:
    // none), and the count of clears, which a write compares before it
    // publishes. The buffer being written is neither, and only one write
    // runs at a time.
    int newest_ = -1;
    int reading_ = -1;
    uint64_t epoch_ = 0;
    // A buffer's size and pixels belong to whoever holds it: the writer
    // from write() to publish(), the painter while it is reading_.
    std::array<PixelBuffer, k_buffers> buffers_;
    std::atomic<int> made_{0};
    std::atomic<std::size_t> held_{0};
};

}  // namespace qv::plat
