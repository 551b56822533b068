#include "app/platform/rgb_picture_view.h"

#include <QImage>
#include <QPainter>

#include "app/platform/picture_fit.h"
#include "bitmap/yuv_convert.h"

namespace qv::plat {

RgbPictureView::RgbPictureView(QWidget* parent) : QWidget(parent), repaint_([this] { update(); }) {
    setObjectName("rgb_picture_view");
    // Every pixel is painted: black, then the picture over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RgbPictureView::setPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                                int u_stride, int v_stride, int width, int height) {
    if (y == nullptr || u == nullptr || v == nullptr || width < 2 || height < 2 ||
        y_stride < width || u_stride < width / 2 || v_stride < width / 2)
        return;
    const int shown_width = width / 2 * 2;
    const int shown_height = height / 2 * 2;
    {
        PictureBuffers::Writing writing = buffers_.write(shown_width, shown_height);
        PixelBuffer& b = writing.buffer();
        // The record only reads the planes: the converter takes them as
        // they come.
        const yuv_picture_record_t planes{width,
                                          height,
                                          y_stride,
                                          u_stride,
                                          v_stride,
                                          const_cast<uint8_t*>(y),
                                          const_cast<uint8_t*>(u),
                                          const_cast<uint8_t*>(v),
                                          nullptr};
        // Blue, green, red and 0xFF per pixel: Qt's RGB32, written once.
        yuv_convert(planes, reinterpret_cast<unsigned char*>(b.pixels()), b.bytes_per_line(),
                    CYUVTable::opaque_rgb32());
        writing.publish();
    }
    repaint_.ring();
}

void RgbPictureView::clearPicture() {
    buffers_.clear();
    repaint_.ring();
}

bool RgbPictureView::hasPicture() const {
    return buffers_.has_picture();
}

void RgbPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const PictureBuffers::Reading shown = buffers_.read();
    const PixelBuffer* b = shown.buffer();
    if (!b) return;
    // The image only points at the buffer: nothing is copied, and nothing
    // writes through it.
    const QImage image(reinterpret_cast<const uchar*>(b->pixels()), b->width, b->height,
                       b->bytes_per_line(), QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted_picture_rect(width(), height(), b->width, b->height), image);
}

}  // namespace qv::plat
