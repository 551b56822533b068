#include "app/live/player/PaintingView.h"

#include <QMouseEvent>
#include <QTouchEvent>

#include "app/live/player/touch_grid.h"

namespace qv::player {

PaintingView::PaintingView(QWidget* parent) : YuvGlView(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
}

void PaintingView::DisplayYUVdata(const YUV_PICTURE* p) {
    if (!p || !p->y || !p->u || !p->v) return;
    const auto* y = reinterpret_cast<const uint8_t*>(p->y);
    const auto* u = reinterpret_cast<const uint8_t*>(p->u);
    const auto* v = reinterpret_cast<const uint8_t*>(p->v);
    setPicture(y, u, v, static_cast<int>(p->y_stride), static_cast<int>(p->u_stride),
               static_cast<int>(p->v_stride), static_cast<int>(p->width),
               static_cast<int>(p->height));
    ++pictures_;
}

void PaintingView::erase() {
    clearPicture();
}

long PaintingView::getPointInRect(QPointF point) const {
    return touch_cell(point.x(), point.y(), width(), height());
}

void PaintingView::touchArea(long area) {
    if (delegate_) delegate_->touchArea(area);
}

void PaintingView::touch_ended(QPointF previous) {
    const touch_action action = touch_action_for_cell(static_cast<int>(getPointInRect(previous)));
    if (action.central) {
        if (delegate_) delegate_->touchCentralArea();
        return;
    }
    if (delegate_) delegate_->touchAreas(action.directions);
}

void PaintingView::mousePressEvent(QMouseEvent* event) {
    previous_ = event->position();
}

void PaintingView::mouseMoveEvent(QMouseEvent* event) {
    previous_ = event->position();
}

void PaintingView::mouseReleaseEvent(QMouseEvent* event) {
    // The location before the release, as a finger's last resting place.
    const QPointF previous = previous_;
    previous_ = event->position();
    if (event->button() == Qt::LeftButton) touch_ended(previous);
}

bool PaintingView::event(QEvent* event) {
    if (event->type() == QEvent::TouchEnd) {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Only a single finger steers; two lifted together report nothing.
        if (touch->points().size() == 1) touch_ended(touch->points().first().lastPosition());
        event->accept();
        return true;
    }
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate) {
        event->accept();
        return true;
    }
    return YuvGlView::event(event);
}

}  // namespace qv::player
