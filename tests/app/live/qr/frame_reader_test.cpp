// The frames of live video as the code reader and the preview see them:
// every pixel layout a camera may deliver gives the same brightness and
// colours, and a slow reader drops frames instead of piling them up.

#include "app/live/qr/frame_reader.h"

#include <gtest/gtest.h>

#include <QVideoFrame>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/live/qr/frame_picture.h"

namespace {

using Format = QVideoFrameFormat::PixelFormat;
using namespace std::chrono_literals;

struct Sample {
    int y, u, v;
};
// Left half a strong red, right half a light grey (video-range BT.601).
constexpr Sample k_red{41, 90, 240};
constexpr Sample k_grey{200, 128, 128};
constexpr int k_w = 10;  // not a power of two, so row strides show
constexpr int k_h = 6;

Sample sample_at(int x) {
    return x < k_w / 2 ? k_red : k_grey;
}

// A frame of that layout, written sample by sample from the layout's
// definition.
QVideoFrame yuv_frame(Format format) {
    QVideoFrame f(QVideoFrameFormat(QSize(k_w, k_h), format));
    EXPECT_TRUE(f.map(QVideoFrame::WriteOnly));
    auto at = [&f](int plane, int x, int y) -> uchar& {
        return f.bits(plane)[y * f.bytesPerLine(plane) + x];
    };
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            const Sample s = sample_at(x);
            const int cx = x / 2;
            switch (format) {
                case Format::Format_YUV420P:
                case Format::Format_YV12: {
                    const bool yv = format == Format::Format_YV12;
                    at(0, x, y) = s.y;
                    at(yv ? 2 : 1, cx, y / 2) = s.u;
                    at(yv ? 1 : 2, cx, y / 2) = s.v;
                    break;
                }
                case Format::Format_YUV422P:
                    at(0, x, y) = s.y;
                    at(1, cx, y) = s.u;
                    at(2, cx, y) = s.v;
                    break;
                case Format::Format_NV12:
                case Format::Format_NV21: {
                    const bool nv21 = format == Format::Format_NV21;
                    at(0, x, y) = s.y;
                    at(1, cx * 2 + (nv21 ? 1 : 0), y / 2) = s.u;
                    at(1, cx * 2 + (nv21 ? 0 : 1), y / 2) = s.v;
                    break;
                }
                case Format::Format_YUYV:
                    at(0, cx * 4 + (x % 2) * 2, y) = s.y;
                    at(0, cx * 4 + 1, y) = s.u;
                    at(0, cx * 4 + 3, y) = s.v;
                    break;
                case Format::Format_UYVY:
                    at(0, cx * 4 + (x % 2) * 2 + 1, y) = s.y;
                    at(0, cx * 4, y) = s.u;
                    at(0, cx * 4 + 2, y) = s.v;
                    break;
                case Format::Format_AYUV:
                    at(0, x * 4, y) = 255;
                    at(0, x * 4 + 1, y) = s.y;
                    at(0, x * 4 + 2, y) = s.u;
                    at(0, x * 4 + 3, y) = s.v;
                    break;
                default:
                    ADD_FAILURE() << "no writer for format " << int(format);
            }
        }
    f.unmap();
    return f;
}

// The same picture in a four-byte RGB layout, whose name gives the order
// of the bytes in memory.
QVideoFrame rgb_frame(Format format) {
    const char* order = nullptr;
    switch (format) {
        case Format::Format_XRGB8888:
        case Format::Format_ARGB8888:
            order = "ARGB";
            break;
        case Format::Format_BGRA8888:
        case Format::Format_BGRX8888:
            order = "BGRA";
            break;
        case Format::Format_ABGR8888:
            order = "ABGR";
            break;
        case Format::Format_RGBX8888:
            order = "RGBA";
            break;
        default:
            ADD_FAILURE() << "no writer for format " << int(format);
            return {};
    }
    QVideoFrame f(QVideoFrameFormat(QSize(k_w, k_h), format));
    EXPECT_TRUE(f.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            const int grey = 214;
            const std::map<char, int> value = {{'A', 255},
                                               {'R', x < k_w / 2 ? 209 : grey},
                                               {'G', x < k_w / 2 ? 0 : grey},
                                               {'B', x < k_w / 2 ? 0 : grey}};
            for (int i = 0; i < 4; ++i)
                f.bits(0)[y * f.bytesPerLine(0) + x * 4 + i] = value.at(order[i]);
        }
    f.unmap();
    return f;
}

bool is_red(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 40 && qBlue(c) < 40;
}
bool is_grey(QRgb c) {
    return qRed(c) > 190 && std::abs(qRed(c) - qGreen(c)) < 8 && std::abs(qRed(c) - qBlue(c)) < 8;
}

TEST(FramePicture, EveryLayoutGivesTheSameBrightnessAndColours) {
    const struct {
        Format format;
        bool yuv;
    } cases[] = {
        {Format::Format_YUV420P, true},   {Format::Format_YV12, true},
        {Format::Format_YUV422P, true},   {Format::Format_NV12, true},
        {Format::Format_NV21, true},      {Format::Format_YUYV, true},
        {Format::Format_UYVY, true},      {Format::Format_AYUV, true},
        {Format::Format_XRGB8888, false}, {Format::Format_ARGB8888, false},
        {Format::Format_BGRA8888, false}, {Format::Format_BGRX8888, false},
        {Format::Format_ABGR8888, false}, {Format::Format_RGBX8888, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format));
        const QVideoFrame frame = c.yuv ? yuv_frame(c.format) : rgb_frame(c.format);
        const QImage luma = qv::qr::luminance_picture(frame);
        ASSERT_EQ(luma.size(), QSize(k_w, k_h));
        for (int y = 0; y < k_h; ++y)
            for (int x = 0; x < k_w; ++x) {
                const int value = qGray(luma.pixel(x, y));
                if (c.yuv)
                    EXPECT_EQ(value, sample_at(x).y) << x << "," << y;
                else
                    EXPECT_TRUE(x < k_w / 2 ? value < 100 : value > 180) << x << "," << y;
            }
        // Twice the size: every output pixel shows its own half's colour.
        const QImage big = qv::qr::fill_picture(frame, QSize(2 * k_w, 2 * k_h));
        ASSERT_EQ(big.size(), QSize(2 * k_w, 2 * k_h));
        for (int y = 0; y < big.height(); ++y) {
            EXPECT_TRUE(is_red(big.pixel(1, y))) << y;
            EXPECT_TRUE(is_grey(big.pixel(big.width() - 2, y))) << y;
        }
        // A square covers the middle: both halves, nothing stretched in.
        const QImage square = qv::qr::fill_picture(frame, QSize(k_h, k_h));
        EXPECT_TRUE(is_red(square.pixel(0, 0)));
        EXPECT_TRUE(is_grey(square.pixel(k_h - 1, 0)));
    }
    // A frame that holds nothing gives no picture, and no crash.
    EXPECT_TRUE(qv::qr::luminance_picture(QVideoFrame()).isNull());
    EXPECT_TRUE(qv::qr::fill_picture(QVideoFrame(), QSize(4, 4)).isNull());
    EXPECT_TRUE(qv::qr::fill_picture(yuv_frame(Format::Format_NV12), QSize()).isNull());
}

// A decoder the test holds inside its read until it opens the gate.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int entered = 0;

    void pass() {
        std::unique_lock lock(mutex);
        ++entered;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void wait_entered(int n) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return entered >= n; }));
    }
    void set_open(bool o) {
        std::lock_guard lock(mutex);
        open = o;
        cv.notify_all();
    }
};

// Asks pred until it answers true (each answer counts: an offer that is
// taken is not asked again), for 20 s at most.
template <class Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 20000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(FrameReader, FramesOfferedWhileOneIsReadAreDroppedAndACodeIsHandedOnOnce) {
    Gate gate;
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> codes;
    std::thread::id reader_thread;
    qv::qr::FrameReader reader(
        [&](const QString& type, const QString& text) {
            std::lock_guard lock(mutex);
            codes.emplace_back(type, text);
            reader_thread = std::this_thread::get_id();
        },
        [&gate](const QImage& picture) {
            EXPECT_EQ(picture.size(), QSize(k_w, k_h));  // the frame's brightness
            gate.pass();
            return std::vector<qv::plat::QrResult>{{"QR-Code", "NEWCAMERA0003:KEY0000003"}};
        });
    const QVideoFrame frame = yuv_frame(Format::Format_NV12);

    ASSERT_TRUE(reader.offer(frame));
    gate.wait_entered(1);
    // A camera keeps delivering while the reader is held: none is kept.
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(reader.offer(frame));
    EXPECT_EQ(reader.dropped(), 200);
    gate.set_open(true);
    ASSERT_TRUE(eventually([&] { return reader.read() == 1; }));
    ASSERT_TRUE(eventually([&] { return reader.offer(frame); }));  // free again
    ASSERT_TRUE(eventually([&] { return reader.read() == 2; }));
    reader.stop();
    EXPECT_FALSE(reader.offer(frame));
    EXPECT_EQ(gate.entered, 2);

    std::lock_guard lock(mutex);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].first, "QR");
    EXPECT_EQ(codes[0].second, "NEWCAMERA0003:KEY0000003");
    EXPECT_NE(reader_thread, std::this_thread::get_id());
}

}  // namespace
