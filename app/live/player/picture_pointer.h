#pragma once
// The pointer over the live picture, as a finger on the phone's scroll view:
// Ctrl and the wheel zoom about the pointer by as far as the wheel turned,
// and a touchpad's pinch about its point by as far as it spread (the
// desktop's pinch); a drag with the left button or one finger moves the
// enlarged picture as far as the pointer went. A press that is let go
// where it began, or nearly, stays the view's touch of its grid; on the
// enlarged picture one that moved further is a drag, and its end is no
// touch. On the whole picture, which a drag cannot move, a press that
// moved ends as the touch it always was.
//
// Watches the drawing view's events ahead of the view itself.

#include <QObject>
#include <QPointF>

namespace qv::player {

class PaintingView;
class picture_zoom;

class picture_pointer : public QObject {
    Q_OBJECT
public:
    // A child of zoom, which moves the view's picture.
    picture_pointer(picture_zoom* zoom, PaintingView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Zooms by factor about a point of the screen.
    void zoom_by(double factor, QPointF global);
    void press(QPointF global);
    void move(QPointF global);
    // Ends the press; true when it was a drag.
    bool release();

    picture_zoom* zoom_;
    PaintingView* view_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressed_at_;  // global, where the press began
    // Global: the way the picture follows is measured from here, where the
    // press began or where a zoom during it left the picture.
    QPointF drag_from_;
};

}  // namespace qv::player
