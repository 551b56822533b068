#pragma once
// The pointer over the live picture, as a finger on the phone's scroll view:
// Ctrl and the wheel zoom about the pointer (the desktop's pinch), and a
// drag with the left button or one finger moves the enlarged picture. A
// press that is let go where it began, or nearly, stays the view's touch of
// its grid; on the enlarged picture one that moved further is a drag, and
// its end is no touch. On the whole picture, which a drag cannot move, a
// press that moved ends as the touch it always was.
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
    void wheel_zoom(QPointF at, int angle_y);
    void press(QPointF global);
    void move(QPointF global);
    // Ends the press; true when it was a drag.
    bool release();

    picture_zoom* zoom_;
    PaintingView* view_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressed_at_;  // global, where the press began
    QPointF last_;        // global, where the picture was last moved to follow
};

}  // namespace qv::player
