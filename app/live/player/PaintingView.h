#pragma once
// The view both video screens draw decoded pictures in, with the player's
// touch grid on top. It draws through one of two children, chosen when it
// is made by whether this process can use OpenGL (YuvGlView::usable()):
// the OpenGL view, which copies the planes a display thread hands it and
// draws them on the UI thread, or, without OpenGL, a plain widget into
// whose buffer the display thread converts the planes to RGB. Both draw at
// the picture's own shape, centred on black.
//
// A finished one-finger touch (or mouse click) maps to a cell of the 3 x 3
// grid and is reported to the delegate: outer cells as pan-tilt-zoom
// directions, the centre (and anything outside) as the centre.

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <atomic>

#include "app/live/player/QVVideoPlayerDelegate.h"
#include "sdk/sdk.h"

namespace qv::plat {
class RgbPictureView;
class YuvGlView;
}  // namespace qv::plat

namespace qv::player {

class PaintingView : public QWidget {
    Q_OBJECT
public:
    explicit PaintingView(QWidget* parent = nullptr);

    // Any thread (a display thread). Draws a decoded picture from its
    // planes, valid only during the call; a view without OpenGL converts
    // them on the calling thread. A picture with a missing plane is not
    // drawn: the view keeps its last picture.
    void DisplayYUVdata(const YUV_PICTURE* planes);
    // Any thread: clears the view to black.
    void erase();
    bool hasPicture() const;
    // The shape of the picture drawn last (empty before the first), and
    // where the drawing child shows it in this view: at its own shape,
    // centred, the rest black.
    QSize pictureSize() const { return picture_size_.load(); }
    QRect pictureRect() const;

    void setVideoPlayerDelegate(QVVideoPlayerDelegate* delegate) { delegate_ = delegate; }
    QVVideoPlayerDelegate* videoPlayerDelegate() const { return delegate_; }

    // The grid cell of a point of the view (0..8, or -1 outside). The grid
    // covers the whole view, black bars included.
    long getPointInRect(QPointF point) const;
    // Forwards a direction to the delegate.
    void touchArea(long area);

    // Pictures handed over since the view was made (for tests and the demo).
    int pictures() const { return pictures_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void touch_ended(QPointF previous);

    // Exactly one of the two, made with the view and owned by it as its
    // child.
    qv::plat::YuvGlView* gl_ = nullptr;
    qv::plat::RgbPictureView* rgb_ = nullptr;
    QVVideoPlayerDelegate* delegate_ = nullptr;  // not owned
    QPointF previous_;                           // the pointer's location before the current one
    std::atomic<int> pictures_{0};
    std::atomic<QSize> picture_size_{QSize()};
};

}  // namespace qv::player
