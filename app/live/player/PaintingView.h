#pragma once
// The view both video screens draw decoded pictures in: the platform's
// drawing view (which copies the planes a display thread hands it and draws
// them on the UI thread at the picture's own shape) with the player's touch
// grid on top.
//
// A finished one-finger touch (or mouse click) maps to a cell of the 3 x 3
// grid and is reported to the delegate: outer cells as pan-tilt-zoom
// directions, the centre (and anything outside) as the centre.

#include <QPointF>
#include <atomic>

#include "app/live/player/QVVideoPlayerDelegate.h"
#include "app/platform/yuv_gl_view.h"
#include "sdk/sdk.h"

namespace qv::player {

class PaintingView : public qv::plat::YuvGlView {
    Q_OBJECT
public:
    explicit PaintingView(QWidget* parent = nullptr);

    // Any thread. A picture with a missing plane is not drawn: the view
    // keeps its last picture.
    void DisplayYUVdata(const YUV_PICTURE* picture);
    // Any thread: clears the view to black.
    void erase();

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

    QVVideoPlayerDelegate* delegate_ = nullptr;  // not owned
    QPointF previous_;                           // the pointer's location before the current one
    std::atomic<int> pictures_{0};
};

}  // namespace qv::player
