#pragma once
// The view both video screens draw decoded pictures in. The display thread
// hands it the three planes of a picture (DisplayYUVdata), which the YUV
// renderer copies at once; the view then repaints on the UI thread, where
// the renderer converts the planes to RGB in its shader. The renderer's
// state is process-wide, so one lock serialises every use of it.
//
// A finished one-finger touch (or mouse click) maps to a cell of the 3 x 3
// grid and is reported to the delegate: outer cells as pan-tilt-zoom
// directions, the centre (and anything outside) as the centre.

#include <QOpenGLWidget>
#include <QPointF>
#include <atomic>

#include "app/live/player/QVVideoPlayerDelegate.h"
#include "sdk/sdk.h"

namespace qv::player {

class PaintingView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PaintingView(QWidget* parent = nullptr);
    ~PaintingView() override;

    // Any thread. A picture with a missing plane is not drawn: the view
    // keeps its last picture.
    void DisplayYUVdata(const YUV_PICTURE* picture);
    // Any thread: clears the view to black.
    void erase();

    void setVideoPlayerDelegate(QVVideoPlayerDelegate* delegate) { delegate_ = delegate; }
    QVVideoPlayerDelegate* videoPlayerDelegate() const { return delegate_; }

    // The grid cell of a point of the view (0..8, or -1 outside).
    long getPointInRect(QPointF point) const;
    // Forwards a direction to the delegate.
    void touchArea(long area);

    // Pictures handed over since the view was made (for tests and the demo).
    int pictures() const { return pictures_; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void touch_ended(QPointF previous);
    void request_repaint();

    QVVideoPlayerDelegate* delegate_ = nullptr;  // not owned
    QPointF previous_;                           // the pointer's location before the current one
    bool has_picture_ = false;                   // under the renderer lock
    std::atomic<int> pictures_{0};
};

}  // namespace qv::player
