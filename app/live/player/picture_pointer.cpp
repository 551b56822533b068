#include "app/live/player/picture_pointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

#include "app/live/player/PaintingView.h"
#include "app/live/player/picture_zoom.h"

namespace qv::player {
namespace {

// One notch of the wheel with Ctrl enlarges the picture by a quarter, and
// a notch back undoes one. A wheel that turns in finer steps, or a
// touchpad, zooms by the share of a notch it turned, so that its steps add
// up to the notch.
constexpr double k_notch_scale = 1.25;
constexpr double k_notch_angle = QWheelEvent::DefaultDeltasPerStep;
// Zooming out seldom lands on 1 exactly: a picture zoomed out to less than
// this is shown whole again. Only on the way out: the fine steps of a
// touchpad zooming in from the whole picture stay below it for a while.
constexpr double k_whole_below = 1.05;

// How far the pointer may wander from the press and the press still be a
// click: the platform's own distance before a press becomes a drag. A hand
// that clicks moves the mouse a pixel or two, and a finger's tap more, and
// either still means a touch of the grid (a pan-tilt-zoom step or the bars).
int click_wander() {
    return QApplication::startDragDistance();
}

}  // namespace

picture_pointer::picture_pointer(picture_zoom* zoom, PaintingView* view)
    : QObject(zoom), zoom_(zoom), view_(view) {
    view_->installEventFilter(this);
}

bool picture_pointer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return false;
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
            // A touchpad ends its scrolling with a wheel event that turns
            // nothing.
            if (const int angle = wheel->angleDelta().y(); angle != 0)
                zoom_by(std::pow(k_notch_scale, angle / k_notch_angle), wheel->globalPosition());
            wheel->accept();
            return true;
        }
        case QEvent::NativeGesture: {
            // A touchpad's pinch, where the window system tells it as one:
            // its value is the change of the scale.
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() != Qt::ZoomNativeGesture) return false;
            zoom_by(1 + gesture->value(), gesture->globalPosition());
            gesture->accept();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) press(mouse->globalPosition());
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) move(mouse->globalPosition());
            return false;
        }
        case QEvent::MouseButtonRelease:
            // The end of a drag goes no further: the view would take it as
            // a touch where the pointer was let go.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && release();
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate: {
            auto* touch = static_cast<QTouchEvent*>(event);
            if (touch->points().size() != 1)
                pressed_ = false;  // a second finger: no longer one that drags
            else if (event->type() == QEvent::TouchBegin)
                press(touch->points().first().globalPosition());
            else
                move(touch->points().first().globalPosition());
            return false;
        }
        case QEvent::TouchEnd:
            if (!release()) return false;
            event->accept();
            return true;
        case QEvent::TouchCancel:
            release();
            return false;
        default:
            return false;
    }
}

void picture_pointer::zoom_by(double factor, QPointF global) {
    double scale = zoom_->scale() * factor;
    if (factor < 1 && scale < k_whole_below) scale = picture_zoom::k_min_scale;
    zoom_->zoom_at(scale, view_->mapToParent(view_->mapFromGlobal(global)));
    // A press held through the zoom moves the picture on from where the
    // zoom put it.
    if (!pressed_) return;
    drag_from_ = global;
    zoom_->begin_move();
}

void picture_pointer::press(QPointF global) {
    pressed_ = true;
    dragging_ = false;
    pressed_at_ = drag_from_ = global;
}

void picture_pointer::move(QPointF global) {
    if (!pressed_) return;
    if (!dragging_) {
        // The whole picture has nowhere to go: a finger moved over it and
        // lifted is a touch of the grid where it was, as it always was.
        if (zoom_->scale() <= picture_zoom::k_min_scale) return;
        if ((global - pressed_at_).manhattanLength() < click_wander()) return;
        dragging_ = true;
        zoom_->begin_move();
    }
    // The picture follows the pointer the whole way from where the press
    // began, not step by step: positions with fractions of a pixel (a
    // scaled screen, a touch screen) would otherwise round each step and
    // the picture run ahead of the pointer or lag behind.
    zoom_->move(global - drag_from_);
}

bool picture_pointer::release() {
    const bool dragged = dragging_;
    pressed_ = dragging_ = false;
    return dragged;
}

}  // namespace qv::player
