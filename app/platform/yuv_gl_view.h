#pragma once
// The drawing view of the live and recorded video where OpenGL can be used
// (usable()): an OpenGL ES 2 widget that draws the newest YUV 4:2:0 picture
// with the renderer of the media modules, at the picture's own shape,
// centred on black.
//
// Threads and locks:
//   any thread (a player's display thread)  setPicture / clearPicture:
//       copy the planes under picture_lock_, then post a repaint
//   UI thread                               initializeGL / paintGL / release:
//       picture_lock_, then the process-wide renderer lock
// Nothing takes them the other way round.
//
// GL objects: every view draws in a context of its own. The renderer's
// program and textures are made once per context (initializeGL) and deleted
// when that context goes (its aboutToBeDestroyed, or the view's end); between
// them each paint hands the renderer this context's set back.

#include <QOpenGLWidget>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/platform/picture_fit.h"
#include "render/yuv_gl.h"

namespace qv::plat {

class YuvGlView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit YuvGlView(QWidget* parent = nullptr);
    ~YuvGlView() override;

    // Copies the planes (any thread) and asks for a repaint. A picture with a
    // missing plane, a non-positive size or a stride shorter than its row is
    // not taken: the view keeps what it had.
    void setPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                    int u_stride, int v_stride, int width, int height);
    // Back to black (any thread).
    void clearPicture();
    bool hasPicture() const;

    // Run before QApplication: the views draw with OpenGL ES through EGL.
    static void prepare_process();
    // Whether views of this kind can draw in this process: an OpenGL ES 2
    // context can be made and made current. Probed once, on the UI thread,
    // before the first view is made: a view whose context fails inside a
    // window leaves that window nothing to show itself with (with no GLX
    // and no EGL, a forwarded display, the offscreen platform).
    static bool usable();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    // Deletes this context's program and textures; nothing when none.
    void release_gl();
    void request_repaint();

    mutable std::mutex picture_lock_;
    std::vector<uint8_t> y_, u_, v_;
    int y_stride_ = 0, u_stride_ = 0, v_stride_ = 0, width_ = 0, height_ = 0;
    // UI thread only.
    yuv_gl_objects objects_;
    bool has_objects_ = false;
};

}  // namespace qv::plat
