/*
 * Shows decoded pictures through exactly one drawing child, chosen once when the view is made.
 * DisplayYUVdata hands the planes to that child and records the picture's size and a count in
 * atomics, so any thread can read them. Mouse releases and one-finger touch ends map to grid cells
 * via touch_cell and touch_action_for_cell, and go to the delegate as directions or as the centre.
 */
#include "app/live/player/PaintingView.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include "app/live/player/touch_grid.h"
#include "app/platform/picture_fit.h"
#include "app/platform/rgb_picture_view.h"
#include "app/platform/yuv_gl_view.h"

namespace qv::player {

PaintingView::PaintingView(QWidget* parent) : QWidget(parent) {
    setObjectName("PaintingView");
    QWidget* surface = nullptr;
    // The choice is fixed for the view's life; later calls test gl_ and otherwise use rgb_.
    if (qv::plat::YuvGlView::usable())
        surface = gl_ = new qv::plat::YuvGlView(this);
    else
        surface = rgb_ = new qv::plat::RgbPictureView(this);
    // Pointer, touch and wheel go to this view (and its event filters), as
    // if the drawing child were not there.
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Without tracking, move events come only while a button is held.
    setMouseTracking(false);
}

void PaintingView::DisplayYUVdata(const YUV_PICTURE* p) {
    // A missing plane leaves the last picture shown and the counters unchanged.
    if (!p || !p->y || !p->u || !p->v) return;
    const auto* y = reinterpret_cast<const uint8_t*>(p->y);
    const auto* u = reinterpret_cast<const uint8_t*>(p->u);
    const auto* v = reinterpret_cast<const uint8_t*>(p->v);
    const int y_stride = static_cast<int>(p->y_stride);
    const int u_stride = static_cast<int>(p->u_stride);
    const int v_stride = static_cast<int>(p->v_stride);
    const int width = static_cast<int>(p->width);
    const int height = static_cast<int>(p->height);
    // Hands over raw planes and strides.
    if (gl_)
        gl_->setPicture(y, u, v, y_stride, u_stride, v_stride, width, height);
    else
        rgb_->setPicture(y, u, v, y_stride, u_stride, v_stride, width, height);
    // Size and count change only after the child has taken the picture.
    picture_size_ = QSize(width, height);
    ++pictures_;
}

void PaintingView::erase() {
    if (gl_)
        gl_->clearPicture();
    else
        rgb_->clearPicture();
}

bool PaintingView::hasPicture() const {
    return gl_ ? gl_->hasPicture() : rgb_->hasPicture();
}

QRect PaintingView::pictureRect() const {
    const QSize picture = pictureSize();
    // Fits the last picture's shape into the whole view.
    return qv::plat::fitted_picture_rect(width(), height(), picture.width(), picture.height());
}

long PaintingView::getPointInRect(QPointF point) const {
    // Uses the whole view, black bars included.
    return touch_cell(point.x(), point.y(), width(), height());
}

void PaintingView::touchArea(long area) {
    if (delegate_) delegate_->touchArea(area);
}

void PaintingView::touch_ended(QPointF previous) {
    // The cell comes from where the pointer rested before the release, not from the release point.
    const touch_action action = touch_action_for_cell(static_cast<int>(getPointInRect(previous)));
    if (action.central) {
        if (delegate_) delegate_->touchCentralArea();
        return;
    }
    // Outer cells report their directions; the central case above returns before this.
    if (delegate_) delegate_->touchAreas(action.directions);
}

void PaintingView::mousePressEvent(QMouseEvent* event) {
    previous_ = event->position();
}

void PaintingView::mouseMoveEvent(QMouseEvent* event) {
    // Keeps the last moved position, which the release then uses.
    previous_ = event->position();
}

void PaintingView::mouseReleaseEvent(QMouseEvent* event) {
    // The location before the release, as a finger's last resting place.
    const QPointF previous = previous_;
    previous_ = event->position();
    // Only the left button steers; other buttons still update the position.
    if (event->button() == Qt::LeftButton) touch_ended(previous);
}

bool PaintingView::event(QEvent* event) {
    if (event->type() == QEvent::TouchEnd) {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Only a single finger steers; two lifted together report nothing.
        if (touch->points().size() == 1) touch_ended(touch->points().first().lastPosition());
        // Accepted and handled here, so the base class never sees a touch end.
        event->accept();
        return true;
    }
    // Accepting TouchBegin is what makes Qt deliver the rest of the same touch to this view.
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace qv::player
