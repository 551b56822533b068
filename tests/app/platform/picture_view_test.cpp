// The buffers between a thread that converts pictures and the painter: the
// painter never sees a buffer being written, a size change makes the
// buffers anew once, a clear is not undone by a picture begun before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "app/platform/picture_buffers.h"

namespace {

using qv::plat::PictureBuffers;
using qv::plat::PixelBuffer;

void fill(PixelBuffer& b, uint32_t value) {
    std::fill(b.pixels.get(), b.pixels.get() + static_cast<size_t>(b.width) * b.height, value);
}

// Writes one picture of that size, every pixel value.
void put(PictureBuffers& buffers, int width, int height, uint32_t value) {
    PictureBuffers::Writing w = buffers.write(width, height);
    fill(w.buffer(), value);
    w.publish();
}

// Every pixel of the buffer is value.
bool all_pixels_are(const PixelBuffer& b, uint32_t value) {
    const uint32_t* p = b.pixels.get();
    return std::all_of(p, p + static_cast<size_t>(b.width) * b.height,
                       [value](uint32_t px) { return px == value; });
}

TEST(PictureBuffers, ThePictureBeingPaintedStaysAsItWasWhileTheWriterGoesOn) {
    PictureBuffers buffers;
    put(buffers, 8, 4, 1);
    {
        const PictureBuffers::Reading shown = buffers.read();
        ASSERT_NE(shown.buffer(), nullptr);
        for (uint32_t value = 2; value <= 6; ++value) {
            PictureBuffers::Writing w = buffers.write(8, 4);
            EXPECT_NE(&w.buffer(), shown.buffer()) << "picture " << value;
            fill(w.buffer(), value);
            w.publish();
        }
        EXPECT_TRUE(all_pixels_are(*shown.buffer(), 1));
    }
    // Let go, the painter's next look is the newest picture.
    const PictureBuffers::Reading next = buffers.read();
    ASSERT_NE(next.buffer(), nullptr);
    EXPECT_TRUE(all_pixels_are(*next.buffer(), 6));
}

// Bytes of the pixels of n buffers of a size.
size_t bytes(int n, int width, int height) {
    return static_cast<size_t>(n) * static_cast<size_t>(width) * static_cast<size_t>(height) *
           sizeof(uint32_t);
}

// Sizes as a stream gives them: a run at one size, a switch, a run at the
// other; and the same with the painter holding a picture of the old size
// across the switch. Buffers are made once per size, and those of the old
// size go once nobody holds them.
TEST(PictureBuffers, ASizeChangeMakesTheBuffersAnewAndLetsTheOldOnesGo) {
    for (const bool painter_holds : {false, true}) {
        SCOPED_TRACE(painter_holds ? "painter holding across the switch" : "painter idle");
        PictureBuffers buffers;
        // Two pictures written while the painter holds one: all the
        // buffers are made at the first size.
        put(buffers, 8, 4, 0);
        {
            const PictureBuffers::Reading painting = buffers.read();
            put(buffers, 8, 4, 1);
            put(buffers, 8, 4, 2);
        }
        for (uint32_t i = 3; i < 5; ++i) put(buffers, 8, 4, i);
        const int made_small = buffers.buffers_made();
        EXPECT_EQ(made_small, PictureBuffers::k_buffers);
        EXPECT_EQ(buffers.bytes_held(), bytes(made_small, 8, 4));

        auto switch_size = [&](int held_small) {
            for (uint32_t i = 0; i < 5; ++i) put(buffers, 6, 10, 100 + i);
            const int made_large = buffers.buffers_made() - made_small;
            EXPECT_GE(made_large, 1);
            EXPECT_LE(made_large, PictureBuffers::k_buffers - held_small);
            EXPECT_EQ(buffers.bytes_held(), bytes(held_small, 8, 4) + bytes(made_large, 6, 10));
        };
        if (painter_holds) {
            const PictureBuffers::Reading held = buffers.read();
            switch_size(1);
            ASSERT_NE(held.buffer(), nullptr);
            EXPECT_EQ(held.buffer()->width, 8);
            EXPECT_TRUE(all_pixels_are(*held.buffer(), 4));
        } else {
            switch_size(0);
        }

        // Let go, the old picture's buffer goes with the next picture; the
        // new size's buffers stay.
        const int made_before = buffers.buffers_made();
        for (uint32_t i = 0; i < 5; ++i) put(buffers, 6, 10, 200 + i);
        const int made_large = buffers.buffers_made() - made_small;
        EXPECT_LE(made_large, PictureBuffers::k_buffers);
        EXPECT_EQ(buffers.bytes_held(), bytes(made_large, 6, 10));
        if (!painter_holds) EXPECT_EQ(buffers.buffers_made(), made_before);
        const PictureBuffers::Reading shown = buffers.read();
        ASSERT_NE(shown.buffer(), nullptr);
        EXPECT_EQ(shown.buffer()->width, 6);
        EXPECT_EQ(shown.buffer()->height, 10);
        EXPECT_TRUE(all_pixels_are(*shown.buffer(), 204));
    }
}

TEST(PictureBuffers, AClearIsNotUndoneByAPictureBegunBeforeIt) {
    PictureBuffers buffers;
    EXPECT_FALSE(buffers.has_picture());
    EXPECT_EQ(buffers.read().buffer(), nullptr);
    put(buffers, 4, 4, 1);
    EXPECT_TRUE(buffers.has_picture());
    {
        PictureBuffers::Writing late = buffers.write(4, 4);
        fill(late.buffer(), 2);
        buffers.clear();
        late.publish();
    }
    EXPECT_FALSE(buffers.has_picture());
    EXPECT_EQ(buffers.read().buffer(), nullptr);
    put(buffers, 4, 4, 3);
    const PictureBuffers::Reading shown = buffers.read();
    ASSERT_NE(shown.buffer(), nullptr);
    EXPECT_TRUE(all_pixels_are(*shown.buffer(), 3));
}

// A writer thread fills pictures of two sizes, slowly, each of one value
// throughout, while this thread paints as fast as it can: every picture it
// sees is whole (one value, at the size that value was written at). The
// writer goes on until the painter has looked often enough, however the
// two threads are scheduled.
TEST(PictureBuffers, APainterBesideAWriterNeverSeesAHalfWrittenPicture) {
    constexpr uint32_t k_pictures = 2000;
    constexpr int k_looks = 500;
    PictureBuffers buffers;
    std::atomic<int> looks{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t value = 1; value <= k_pictures || looks < k_looks; ++value) {
            // Odd pictures wide, even ones tall: a size change every time.
            const bool wide = value % 2 != 0;
            PictureBuffers::Writing w = buffers.write(wide ? 64 : 16, wide ? 16 : 64);
            PixelBuffer& b = w.buffer();
            const size_t n = static_cast<size_t>(b.width) * b.height;
            for (size_t i = 0; i < n; ++i) {
                b.pixels[i] = value;
                // Halfway, give the painter the processor.
                if (i == n / 2) std::this_thread::yield();
            }
            w.publish();
        }
        done = true;
    });
    int torn = 0, wrong_size = 0;
    std::set<uint32_t> seen;
    while (!done) {
        const PictureBuffers::Reading shown = buffers.read();
        const PixelBuffer* b = shown.buffer();
        if (!b) continue;
        ++looks;
        const uint32_t value = b->pixels[0];
        seen.insert(value);
        if (!all_pixels_are(*b, value)) ++torn;
        if ((b->width == 64) != (value % 2 != 0)) ++wrong_size;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << looks << " looks at " << seen.size() << " pictures";
    EXPECT_EQ(wrong_size, 0) << "of " << looks << " looks at " << seen.size() << " pictures";
}

}  // namespace
