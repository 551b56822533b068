#include "frame_picture.h"

#include <QVideoFrame>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace qv::qr {
namespace {

using Format = QVideoFrameFormat::PixelFormat;

struct Yuv {
    int y, u, v;
};

// Reads Y, U and V of a pixel of a mapped YUV frame; empty for the kinds
// that are not YUV with byte samples.
using YuvAt = std::function<Yuv(int x, int y)>;

YuvAt yuv_reader(const QVideoFrame& f) {
    auto plane = [&f](int p) { return f.bits(p); };
    auto stride = [&f](int p) { return f.bytesPerLine(p); };
    const uchar* y0 = plane(0);
    const int ys = stride(0);
    switch (f.pixelFormat()) {
        case Format::Format_YUV420P:
        case Format::Format_YV12:
        case Format::Format_YUV422P: {
            const bool swap = f.pixelFormat() == Format::Format_YV12;
            const uchar* u = plane(swap ? 2 : 1);
            const uchar* v = plane(swap ? 1 : 2);
            const int us = stride(swap ? 2 : 1);
            const int vs = stride(swap ? 1 : 2);
            const int rows = f.pixelFormat() == Format::Format_YUV422P ? 1 : 2;
            return [=](int x, int y) {
                return Yuv{y0[y * ys + x], u[(y / rows) * us + x / 2], v[(y / rows) * vs + x / 2]};
            };
        }
        case Format::Format_NV12:
        case Format::Format_NV21: {
            const uchar* uv = plane(1);
            const int uvs = stride(1);
            const int uo = f.pixelFormat() == Format::Format_NV12 ? 0 : 1;
            return [=](int x, int y) {
                const uchar* c = uv + (y / 2) * uvs + (x / 2) * 2;
                return Yuv{y0[y * ys + x], c[uo], c[1 - uo]};
            };
        }
        case Format::Format_YUYV:
            return [=](int x, int y) {
                const uchar* p = y0 + y * ys + (x / 2) * 4;
                return Yuv{p[(x & 1) * 2], p[1], p[3]};
            };
        case Format::Format_UYVY:
            return [=](int x, int y) {
                const uchar* p = y0 + y * ys + (x / 2) * 4;
                return Yuv{p[(x & 1) * 2 + 1], p[0], p[2]};
            };
        case Format::Format_AYUV:
        case Format::Format_AYUV_Premultiplied:
            return [=](int x, int y) {
                const uchar* p = y0 + y * ys + x * 4;
                return Yuv{p[1], p[2], p[3]};
            };
        case Format::Format_Y8:
            return [=](int x, int y) { return Yuv{y0[y * ys + x], 128, 128}; };
        default:
            return {};
    }
}

// Reads a pixel of a mapped frame of one of the four-byte RGB kinds, in
// whichever byte order its name gives; empty for other kinds. (Several of
// them have no QImage twin on a little-endian machine.)
using RgbAt = std::function<QRgb(int x, int y)>;

RgbAt rgb_reader(const QVideoFrame& f) {
    int r = 0, g = 0, b = 0;  // byte offsets within the pixel
    switch (f.pixelFormat()) {
        case Format::Format_ARGB8888:
        case Format::Format_ARGB8888_Premultiplied:
        case Format::Format_XRGB8888:
            r = 1, g = 2, b = 3;
            break;
        case Format::Format_BGRA8888:
        case Format::Format_BGRA8888_Premultiplied:
        case Format::Format_BGRX8888:
            r = 2, g = 1, b = 0;
            break;
        case Format::Format_ABGR8888:
        case Format::Format_XBGR8888:
            r = 3, g = 2, b = 1;
            break;
        case Format::Format_RGBA8888:
        case Format::Format_RGBX8888:
            r = 0, g = 1, b = 2;
            break;
        default:
            return {};
    }
    const uchar* bits = f.bits(0);
    const int stride = f.bytesPerLine(0);
    return [=](int x, int y) {
        const uchar* p = bits + y * stride + x * 4;
        return qRgb(p[r], p[g], p[b]);
    };
}

// 16-bit luminance samples, little-endian: how many bits to drop to keep
// the top 8 of the significant ones; -1 for other kinds.
int wide_luma_shift(Format f) {
    switch (f) {
        case Format::Format_Y16:
        case Format::Format_P010:  // 10 bits kept in the high ones
        case Format::Format_P016:
            return 8;
        case Format::Format_YUV420P10:  // 10 bits kept in the low ones
            return 2;
        default:
            return -1;
    }
}

uchar clamp_byte(int v) {
    return static_cast<uchar>(std::clamp(v, 0, 255));
}

// Full-range conversion of video-range BT.601 samples, which is what
// cameras and the test clips deliver.
QRgb rgb_of(Yuv p) {
    const int c = (p.y - 16) * 298;
    const int d = p.u - 128;
    const int e = p.v - 128;
    return qRgb(clamp_byte((c + 409 * e + 128) >> 8),
                clamp_byte((c - 100 * d - 208 * e + 128) >> 8),
                clamp_byte((c + 516 * d + 128) >> 8));
}

// The frame as an image when it is a JPEG or of another kind QImage knows
// (a deep copy: the mapping ends with the call).
QImage image_of_mapped(const QVideoFrame& f) {
    if (f.pixelFormat() == Format::Format_Jpeg)
        return QImage::fromData(f.bits(0), f.mappedBytes(0), "JPG");
    const QImage::Format fmt = QVideoFrameFormat::imageFormatFromPixelFormat(f.pixelFormat());
    if (fmt == QImage::Format_Invalid) return {};
    return QImage(f.bits(0), f.width(), f.height(), f.bytesPerLine(0), fmt).copy();
}

// Maps a copy of the frame for reading for the life of this object.
class MappedFrame {
public:
    explicit MappedFrame(const QVideoFrame& frame) : frame_(frame) {
        ok_ = frame_.isValid() && frame_.width() > 0 && frame_.height() > 0 &&
              frame_.map(QVideoFrame::ReadOnly);
    }
    ~MappedFrame() {
        if (ok_) frame_.unmap();
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;
    bool ok() const { return ok_; }
    const QVideoFrame& frame() const { return frame_; }

private:
    QVideoFrame frame_;
    bool ok_ = false;
};

}  // namespace

QImage luminance_picture(const QVideoFrame& frame) {
    MappedFrame m(frame);
    if (!m.ok()) return {};
    const QVideoFrame& f = m.frame();
    const int w = f.width();
    const int h = f.height();
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull()) return {};
    if (const YuvAt at = yuv_reader(f)) {
        for (int y = 0; y < h; ++y) {
            uchar* row = out.scanLine(y);
            for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>(at(x, y).y);
        }
        return out;
    }
    if (const RgbAt at = rgb_reader(f)) {
        for (int y = 0; y < h; ++y) {
            uchar* row = out.scanLine(y);
            for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>(qGray(at(x, y)));
        }
        return out;
    }
    if (const int shift = wide_luma_shift(f.pixelFormat()); shift >= 0) {
        for (int y = 0; y < h; ++y) {
            const uchar* src = f.bits(0) + y * f.bytesPerLine(0);
            uchar* row = out.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const int v = src[2 * x] | (src[2 * x + 1] << 8);
                row[x] = clamp_byte(v >> shift);
            }
        }
        return out;
    }
    const QImage image = image_of_mapped(f);
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_Grayscale8);
}

QImage fill_picture(const QVideoFrame& frame, QSize size) {
    if (size.isEmpty()) return {};
    MappedFrame m(frame);
    if (!m.ok()) return {};
    const QVideoFrame& f = m.frame();
    const int fw = f.width();
    const int fh = f.height();
    // Cover the target: the larger of the two scales, centred.
    const double scale = std::max(double(size.width()) / fw, double(size.height()) / fh);
    const double x0 = (fw - size.width() / scale) / 2;
    const double y0 = (fh - size.height() / scale) / 2;
    auto src_x = [&](int ox) { return std::clamp(int(x0 + (ox + 0.5) / scale), 0, fw - 1); };
    auto src_y = [&](int oy) { return std::clamp(int(y0 + (oy + 0.5) / scale), 0, fh - 1); };
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull()) return {};
    if (const YuvAt at = yuv_reader(f)) {
        for (int oy = 0; oy < size.height(); ++oy) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(oy));
            const int sy = src_y(oy);
            for (int ox = 0; ox < size.width(); ++ox) row[ox] = rgb_of(at(src_x(ox), sy));
        }
        return out;
    }
    if (const RgbAt at = rgb_reader(f)) {
        for (int oy = 0; oy < size.height(); ++oy) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(oy));
            const int sy = src_y(oy);
            for (int ox = 0; ox < size.width(); ++ox) row[ox] = at(src_x(ox), sy);
        }
        return out;
    }
    QImage image = image_of_mapped(f);
    if (image.isNull()) {
        // Kinds read only for their brightness show it in grey (a second
        // read-only mapping of a mapped frame is allowed).
        image = luminance_picture(frame);
        if (image.isNull()) return {};
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int oy = 0; oy < size.height(); ++oy) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(oy));
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(src_y(oy)));
        for (int ox = 0; ox < size.width(); ++ox) row[ox] = src[src_x(ox)];
    }
    return out;
}

}  // namespace qv::qr
