#include "app/live/player/picture_pointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include "app/live/player/PaintingView.h"
#include "app/live/player/picture_zoom.h"

namespace qv::player {
namespace {

// One notch of the wheel with Ctrl enlarges the picture by a quarter; a
// notch back undoes one.
constexpr double k_notch_in = 1.25;
constexpr double k_notch_out = 0.8;
// Notches back seldom land on 1 exactly: a picture enlarged less than this
// is shown whole again.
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
            wheel_zoom(wheel->position(), wheel->angleDelta().y());
            wheel->accept();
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

void picture_pointer::wheel_zoom(QPointF at, int angle_y) {
    // A touchpad ends its scrolling with a wheel event that turns nothing.
    if (angle_y == 0) return;
    double scale = zoom_->scale() * (angle_y > 0 ? k_notch_in : k_notch_out);
    if (scale < k_whole_below) scale = picture_zoom::k_min_scale;
    zoom_->zoom_at(scale, view_->mapToParent(at));
}

void picture_pointer::press(QPointF global) {
    pressed_ = true;
    dragging_ = false;
    pressed_at_ = last_ = global;
}

void picture_pointer::move(QPointF global) {
    if (!pressed_) return;
    if (!dragging_) {
        // The whole picture has nowhere to go: a finger moved over it and
        // lifted is a touch of the grid where it was, as it always was.
        if (zoom_->scale() <= picture_zoom::k_min_scale) return;
        if ((global - pressed_at_).manhattanLength() < click_wander()) return;
        dragging_ = true;
    }
    // The picture follows the pointer from where the press began.
    zoom_->move_by(global - last_);
    last_ = global;
}

bool picture_pointer::release() {
    const bool dragged = dragging_;
    pressed_ = dragging_ = false;
    return dragged;
}

}  // namespace qv::player
