// The drawing view without OpenGL and the buffers between its two threads:
// the painter never sees a buffer being written, a size change makes the
// buffers anew once, a clear is not undone by a picture begun before it,
// and the view shows what a thread hands it in its colours at its shape.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "app/platform/page_block.h"
#include "app/platform/picture_buffers.h"
#include "app/platform/picture_fit.h"
#include "app/platform/rgb_picture_view.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::plat::PictureBuffers;
using qv::plat::PixelBuffer;

void fill(PixelBuffer& b, uint32_t value) {
    std::fill(b.pixels(), b.pixels() + static_cast<size_t>(b.width) * b.height, value);
}

// Writes one picture of that size, every pixel value.
void put(PictureBuffers& buffers, int width, int height, uint32_t value) {
    PictureBuffers::Writing w = buffers.write(width, height);
    fill(w.buffer(), value);
    w.publish();
}

// Every pixel of the buffer is value.
bool all_pixels_are(const PixelBuffer& b, uint32_t value) {
    const uint32_t* p = b.pixels();
    return std::all_of(p, p + static_cast<size_t>(b.width) * b.height,
                       [value](uint32_t px) { return px == value; });
}

// Blocks below a large page, of exactly one, and of a 1080p picture's
// pixels: every byte asked for can be written, the block is whole pages,
// the larger ones start on a large page, and a moved block keeps its
// mapping while the one it left holds none.
TEST(PageBlock, EveryByteIsThereAndLargeBlocksStartOnALargePage) {
    constexpr size_t k_large_page = size_t{2} << 20;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const size_t bytes : {size_t{1}, page, k_large_page - 1, k_large_page,
                               size_t{1920} * 1080 * 4, 3 * k_large_page + 5}) {
        SCOPED_TRACE(bytes);
        qv::plat::PageBlock block(bytes);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_GE(block.size(), bytes);
        EXPECT_EQ(block.size() % page, 0u);
        const auto start = reinterpret_cast<uintptr_t>(block.data());
        EXPECT_EQ(start % (bytes >= k_large_page ? k_large_page : page), 0u);
        std::memset(block.data(), 0x5A, block.size());
        qv::plat::PageBlock moved(std::move(block));
        EXPECT_EQ(block.data(), nullptr);
        EXPECT_EQ(block.size(), 0u);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(moved.data()), start);
        const auto* bytes_in = static_cast<const uint8_t*>(moved.data());
        EXPECT_EQ(bytes_in[0], 0x5A);
        EXPECT_EQ(bytes_in[moved.size() - 1], 0x5A);
    }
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

// Bytes n buffers of a size hold, in the whole pages they are mapped in.
size_t bytes(int n, int width, int height) {
    const qv::plat::PageBlock one(static_cast<size_t>(width) * static_cast<size_t>(height) *
                                  sizeof(uint32_t));
    return static_cast<size_t>(n) * one.size();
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
        if (!painter_holds) {
            EXPECT_EQ(buffers.buffers_made(), made_before);
        }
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
                b.pixels()[i] = value;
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
        const uint32_t value = b->pixels()[0];
        seen.insert(value);
        if (!all_pixels_are(*b, value)) ++torn;
        if ((b->width == 64) != (value % 2 != 0)) ++wrong_size;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << looks << " looks at " << seen.size() << " pictures";
    EXPECT_EQ(wrong_size, 0) << "of " << looks << " looks at " << seen.size() << " pictures";
}

// A solid picture (BT.601 limited range), planes each on a stride of its
// own, wider than the picture.
struct solid_planes {
    int width, height, y_stride, c_stride;
    std::vector<uint8_t> y, u, v;
    solid_planes(int w, int h, uint8_t Y, uint8_t U, uint8_t V)
        : width(w),
          height(h),
          y_stride(w + 16),
          c_stride((w + 1) / 2 + 8),
          y(static_cast<size_t>(y_stride) * h, Y),
          u(static_cast<size_t>(c_stride) * ((h + 1) / 2), U),
          v(static_cast<size_t>(c_stride) * ((h + 1) / 2), V) {}
    void hand_to(qv::plat::RgbPictureView& view) const {
        view.setPicture(y.data(), u.data(), v.data(), y_stride, c_stride, c_stride, width, height);
    }
};

class RgbPictureViewTest : public qv::test::ScreenFixture {
protected:
    // The view as the user sees it: inside the fitted picture area (for a
    // picture of that size) and outside it.
    static QImage shot(qv::plat::RgbPictureView& view) {
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(RgbPictureViewTest, ShowsEachPictureInItsColoursAtItsShape) {
    struct picture_case {
        const char* name;
        int width, height;
        uint8_t y, u, v;
        QRgb colour;
    };
    // One view, the picture's size changing from one to the next; the
    // odd sizes lose their last column or row.
    const picture_case cases[] = {
        {"red, wide", 64, 36, 81, 90, 240, qRgb(255, 0, 0)},
        {"green, tall", 30, 41, 145, 54, 34, qRgb(0, 255, 0)},
        {"blue, odd width", 33, 20, 41, 240, 110, qRgb(0, 0, 255)},
        {"red again, wide", 64, 36, 81, 90, 240, qRgb(255, 0, 0)},
    };
    qv::plat::RgbPictureView view;
    view.resize(200, 100);
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(qGray(shot(view).pixel(100, 50)), 0) << "black before any picture";
    for (const picture_case& c : cases) {
        SCOPED_TRACE(c.name);
        solid_planes(c.width, c.height, c.y, c.u, c.v).hand_to(view);
        ASSERT_TRUE(view.hasPicture());
        const QImage image = shot(view);
        const QRect area = qv::plat::fitted_picture_rect(image.width(), image.height(),
                                                         c.width / 2 * 2, c.height / 2 * 2);
        for (QPoint p :
             {area.center(), area.topLeft() + QPoint(1, 1), area.bottomRight() - QPoint(1, 1)}) {
            const QRgb px = image.pixel(p);
            EXPECT_NEAR(qRed(px), qRed(c.colour), 24) << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(px), qGreen(c.colour), 24) << p.x() << "," << p.y();
            EXPECT_NEAR(qBlue(px), qBlue(c.colour), 24) << p.x() << "," << p.y();
        }
        // Beside a picture narrower than the view: black bars.
        if (area.left() > 2) {
            EXPECT_EQ(qGray(image.pixel(1, image.height() / 2)), 0);
            EXPECT_EQ(qGray(image.pixel(image.width() - 2, image.height() / 2)), 0);
        }
    }
    // A picture the converter cannot take leaves the last one.
    solid_planes(1, 1, 145, 54, 34).hand_to(view);
    EXPECT_GT(qRed(shot(view).pixel(100, 50)), 200);
    view.clearPicture();
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(qGray(shot(view).pixel(100, 50)), 0) << "black after the clear";
}

// A picture handed over from another thread reaches the screen by itself:
// the view asks the UI thread for the repaint.
TEST_F(RgbPictureViewTest, APictureFromAnotherThreadIsPainted) {
    auto* screen = show(new qv::plat::Screen);
    auto* view = new qv::plat::RgbPictureView(screen);
    view->setGeometry(0, 0, 64, 36);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    struct paint_counter : QObject {
        std::atomic<int> paints{0};
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    view->installEventFilter(&counter);
    QCoreApplication::processEvents();
    for (int round = 1; round <= 3; ++round) {
        const int before = counter.paints;
        std::thread display([view] { solid_planes(64, 36, 81, 90, 240).hand_to(*view); });
        display.join();
        ASSERT_TRUE(wait_until([&] { return counter.paints > before; })) << "round " << round;
    }
    view->removeEventFilter(&counter);
}

}  // namespace
