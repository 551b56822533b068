/*
 * Keeps the sink's latest frame and asks for a repaint on each one; the covering picture is made
 * only when painting, at the widget's device-pixel size.
 */
#include "video_preview.h"

#include <QPainter>
#include <QVideoSink>

#include "frame_picture.h"

namespace qv::qr {

VideoPreview::VideoPreview(QVideoSink* sink, QWidget* parent) : QWidget(parent) {
    setObjectName("videoPreview");
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        frame_ = frame;
        ++frames_;
        update();
    });
}

void VideoPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn at the screen's own pixel density.
    const qreal ratio = devicePixelRatioF();
    // For example a 200x100 widget at ratio 2 asks for a 400x200 picture, which the ratio set
    // below draws back over 200x100 logical pixels.
    QImage picture = fill_picture(frame_, (QSizeF(size()) * ratio).toSize());
    if (picture.isNull()) {
        painter.fillRect(rect(), Qt::black);  // no frame yet
        return;
    }
    picture.setDevicePixelRatio(ratio);
    painter.drawImage(0, 0, picture);
    ++drawn_;
}

}  // namespace qv::qr
