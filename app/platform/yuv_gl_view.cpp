#include "app/platform/yuv_gl_view.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>
#include <cstring>
#include <string>

#include "app/platform/ui_thread.h"

namespace qv::plat {
namespace {

// Copies rows of row_bytes out of planes padded to stride, packed: the
// textures are then exactly the picture, so luma and chroma share one set of
// texture coordinates whatever padding the decoder gave each plane (with
// padded chroma the right edge showed the padding's colours).
void copy_packed(std::vector<uint8_t>& to, const uint8_t* from, int stride, int row_bytes,
                 size_t rows) {
    to.resize(static_cast<size_t>(row_bytes) * rows);
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(to.data() + r * static_cast<size_t>(row_bytes),
                    from + r * static_cast<size_t>(stride), static_cast<size_t>(row_bytes));
}

// The renderer keeps one process-wide state (current program and textures,
// plane copies): every call into it takes this lock.
std::mutex& renderer_lock() {
    static std::mutex m;
    return m;
}

QSurfaceFormat gles_format() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGLES);
    f.setVersion(2, 0);
    return f;
}

// The GL driver module (Mesa's "*_dri.so") stays loaded from the first view
// to the exit of the process: the driver keeps allocations for its whole
// life, and once unloaded at the end they could no longer be told apart
// from the application's own in a leak report.
void pin_gl_driver() {
    static const bool pinned = [] {
        std::vector<std::string> drivers;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                    static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
                return 0;
            },
            &drivers);
        for (const std::string& d : drivers)
            dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return true;
    }();
    (void)pinned;
}

}  // namespace

void YuvGlView::prepare_process() {
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    QSurfaceFormat::setDefaultFormat(gles_format());
}

bool YuvGlView::usable() {
    static const bool usable = [] {
        QOpenGLContext context;
        context.setFormat(gles_format());
        QOffscreenSurface surface;
        if (context.create()) {
            surface.setFormat(context.format());
            surface.create();
        }
        if (!surface.isValid() || !context.makeCurrent(&surface)) {
            qWarning("No OpenGL ES context can be made: pictures are drawn without OpenGL.");
            return false;
        }
        context.doneCurrent();
        pin_gl_driver();
        return true;
    }();
    return usable;
}

YuvGlView::YuvGlView(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName("yuv_gl_view");
    // The renderer's shaders are OpenGL ES 2.
    setFormat(gles_format());
}

YuvGlView::~YuvGlView() {
    // The context is still alive here; by the time the base class destroys
    // it this object is no longer one to call back.
    release_gl();
    if (QOpenGLContext* c = context())
        disconnect(c, &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    std::lock_guard lock(renderer_lock());
    yuv_gl_free_planes();
}

void YuvGlView::setPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                           int u_stride, int v_stride, int width, int height) {
    if (y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0 ||
        y_stride < width || u_stride < (width + 1) / 2 || v_stride < (width + 1) / 2)
        return;
    // Rounded up: a one-row picture still has a chroma row to hand over.
    const size_t chroma_rows = static_cast<size_t>((height + 1) / 2);
    {
        std::lock_guard lock(picture_lock_);
        // Same geometry, same buffers: resize keeps their storage.
        const int chroma_width = (width + 1) / 2;
        copy_packed(y_, y, y_stride, width, static_cast<size_t>(height));
        copy_packed(u_, u, u_stride, chroma_width, chroma_rows);
        copy_packed(v_, v, v_stride, chroma_width, chroma_rows);
        y_stride_ = width;
        u_stride_ = chroma_width;
        v_stride_ = chroma_width;
        width_ = width;
        height_ = height;
    }
    request_repaint();
}

void YuvGlView::clearPicture() {
    {
        std::lock_guard lock(picture_lock_);
        width_ = height_ = 0;
    }
    request_repaint();
}

bool YuvGlView::hasPicture() const {
    std::lock_guard lock(picture_lock_);
    return width_ > 0;
}

void YuvGlView::request_repaint() {
    QPointer<YuvGlView> self = this;
    post([self] {
        if (self) self->update();
    });
}

void YuvGlView::initializeGL() {
    pin_gl_driver();
    // A new context (the first, or after the view moved to another window):
    // the set of the old one went with it.
    {
        std::lock_guard lock(renderer_lock());
        yuv_gl_init();
        objects_ = yuv_gl_current_objects();
        has_objects_ = true;
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &YuvGlView::release_gl,
            Qt::UniqueConnection);
}

void YuvGlView::release_gl() {
    if (!has_objects_) return;
    has_objects_ = false;
    makeCurrent();
    {
        std::lock_guard lock(renderer_lock());
        yuv_gl_delete_objects(objects_);
    }
    objects_ = {};
    doneCurrent();
}

void YuvGlView::paintGL() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::lock_guard picture(picture_lock_);
    if (width_ <= 0 || !has_objects_) return;
    std::lock_guard renderer(renderer_lock());
    yuv_gl_use_objects(objects_);
    // The picture keeps its shape: the viewport is the fitted rectangle, and
    // the clear above leaves the rest black. GL counts rows from the
    // bottom; the rectangle is centred, so only an odd pixel differs.
    const qreal scale = devicePixelRatioF();
    const int fb_w = static_cast<int>(width() * scale), fb_h = static_cast<int>(height() * scale);
    const QRect r = fitted_picture_rect(fb_w, fb_h, width_, height_);
    glViewport(r.x(), fb_h - r.y() - r.height(), r.width(), r.height());
    // Straight from the view's own copy of the planes into textures that
    // keep their storage while the picture keeps its size.
    yuv_gl_draw_planes(objects_, y_.data(), u_.data(), v_.data(), y_stride_, u_stride_, v_stride_,
                       width_, height_);
}

}  // namespace qv::plat
