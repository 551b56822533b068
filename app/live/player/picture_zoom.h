#pragma once
// The live picture enlarged in the player's scroll area. The drawing view is
// made scale times the area's size, and the area shows a part of it. The
// view draws the picture at its own shape with black around it, so the part
// shown is kept where the area shows as much picture as it can: along a side
// where the enlarged picture is longer than the area, the picture covers the
// area (no black beyond its edges); along a side where it is shorter, it
// stays whole in sight, though not held in the middle: zooming in from the
// whole picture keeps the point under the pointer there too. Within that, a
// zoom keeps the point of the picture under the pointer where it is, and a
// drag moves the picture with the pointer. At scale 1 the view is the area:
// the picture is whole and centred.

#include <QObject>
#include <QPoint>
#include <QPointF>

class QScrollArea;

namespace qv::player {

class PaintingView;

class picture_zoom : public QObject {
    Q_OBJECT
public:
    // The picture is shown between whole (1) and six times enlarged.
    static constexpr double k_min_scale = 1.0;
    static constexpr double k_max_scale = 6.0;

    // Works on the area showing the view; a child of the area.
    picture_zoom(QScrollArea* area, PaintingView* view);

    double scale() const { return scale_; }
    // Sets the scale, within the limits. The point of the picture at anchor
    // (in the area's viewport) stays there as far as the picture's edges
    // allow; at scale 1 the picture is whole and centred.
    void zoom_at(double scale, QPointF anchor);
    // A move of the picture with the pointer starts where the picture is
    // now.
    void begin_move();
    // Places the picture the whole way the pointer went since the move
    // began (on the screen) from where it was then, as far as its edges
    // allow. Worked out from the start and rounded once, a way made of
    // steps of a fraction of a pixel is no more and no less than the
    // pointer went; and a picture held at an edge follows the pointer again
    // once it is back where it left the picture.
    void move(QPointF way);
    // The area changed its size: the view takes the scale's size again.
    void lay_out();

private:
    // Where the view's top left lies off the viewport's (the scroll bars).
    QPoint offset() const;
    // Scrolls to offset, or to the nearest place the picture's edges allow.
    void scroll_to(QPoint offset);
    // After anything else scrolled the area or resized the view.
    void keep_within_edges();

    QScrollArea* area_;
    PaintingView* view_;
    double scale_ = k_min_scale;
    bool placing_ = false;  // scroll_to() is setting the bars
    QPoint move_from_;      // the offset where the move began
};

}  // namespace qv::player
