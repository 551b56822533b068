#include "app/platform/rgb_picture_view.h"

#include <QPainter>
#include <QPointer>
#include <utility>

#include "app/platform/picture_fit.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

RgbPictureView::RgbPictureView(QWidget* parent) : QWidget(parent) {
    setObjectName("rgb_picture_view");
    // Every pixel is painted: black, then the picture over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RgbPictureView::setImage(QImage image) {
    if (image.isNull()) return;
    {
        std::lock_guard lock(image_lock_);
        // The old image goes when the paint that may still hold it ends.
        image_ = std::move(image);
    }
    request_repaint();
}

void RgbPictureView::clearImage() {
    {
        std::lock_guard lock(image_lock_);
        image_ = QImage();
    }
    request_repaint();
}

bool RgbPictureView::hasPicture() const {
    std::lock_guard lock(image_lock_);
    return !image_.isNull();
}

void RgbPictureView::request_repaint() {
    QPointer<RgbPictureView> self = this;
    post([self] {
        if (self) self->update();
    });
}

void RgbPictureView::paintEvent(QPaintEvent*) {
    QImage image;
    {
        std::lock_guard lock(image_lock_);
        image = image_;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image.isNull()) return;
    // Scaling is the UI thread's only cost per picture; the conversion was
    // done on the thread that handed the image over.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted_picture_rect(width(), height(), image.width(), image.height()), image);
}

}  // namespace qv::plat
