#pragma once
// The drawing view of the live and recorded video: an OpenGL ES 2 widget
// that draws the newest YUV 4:2:0 picture with the renderer of the media
// modules, scaled to the view, on black. The renderer's state is
// process-wide, so views draw one at a time.

#include <QOpenGLWidget>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qv::plat {

class YuvGlView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit YuvGlView(QWidget* parent = nullptr);
    ~YuvGlView() override;

    // Copies the planes (any thread) and asks for a repaint.
    void setPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                    int u_stride, int v_stride, int width, int height);
    // Back to black.
    void clearPicture();
    bool hasPicture() const;

    // Run before QApplication: the views draw with OpenGL ES through EGL.
    static void prepare_process();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> y_, u_, v_;
    int y_stride_ = 0, u_stride_ = 0, v_stride_ = 0, width_ = 0, height_ = 0;
};

}  // namespace qv::plat
