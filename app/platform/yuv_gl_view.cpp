#include "app/platform/yuv_gl_view.h"

#include <GLES2/gl2.h>

#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>

#include "app/platform/ui_thread.h"
#include "render/yuv_gl.h"

namespace qv::plat {
namespace {

// The renderer's program and textures live in one context at a time.
std::mutex& renderer_mutex() {
    static std::mutex m;
    return m;
}
QOpenGLContext* g_renderer_context = nullptr;

QSurfaceFormat gles_format() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGLES);
    f.setVersion(2, 0);
    return f;
}

}  // namespace

void YuvGlView::prepare_process() {
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    QSurfaceFormat::setDefaultFormat(gles_format());
}

YuvGlView::YuvGlView(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName("PaintingView");
    setFormat(gles_format());
}

YuvGlView::~YuvGlView() {
    std::lock_guard lock(renderer_mutex());
    if (g_renderer_context == context()) g_renderer_context = nullptr;
}

void YuvGlView::setPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                           int u_stride, int v_stride, int width, int height) {
    if (y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0 ||
        y_stride < width || u_stride < (width + 1) / 2 || v_stride < (width + 1) / 2)
        return;
    const size_t chroma_rows = static_cast<size_t>((height + 1) / 2);
    {
        std::lock_guard lock(mutex_);
        y_.assign(y, y + static_cast<size_t>(y_stride) * height);
        u_.assign(u, u + static_cast<size_t>(u_stride) * chroma_rows);
        v_.assign(v, v + static_cast<size_t>(v_stride) * chroma_rows);
        y_stride_ = y_stride;
        u_stride_ = u_stride;
        v_stride_ = v_stride;
        width_ = width;
        height_ = height;
    }
    QPointer<YuvGlView> self = this;
    post([self] {
        if (self) self->update();
    });
}

void YuvGlView::clearPicture() {
    {
        std::lock_guard lock(mutex_);
        width_ = height_ = 0;
    }
    QPointer<YuvGlView> self = this;
    post([self] {
        if (self) self->update();
    });
}

bool YuvGlView::hasPicture() const {
    std::lock_guard lock(mutex_);
    return width_ > 0;
}

void YuvGlView::initializeGL() {}

void YuvGlView::paintGL() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::lock_guard picture(mutex_);
    if (width_ <= 0) return;
    std::lock_guard renderer(renderer_mutex());
    if (g_renderer_context != context()) {
        yuv_gl_init();
        g_renderer_context = context();
    }
    const qreal scale = devicePixelRatioF();
    yuv_gl_set_viewport(static_cast<int>(width() * scale), static_cast<int>(height() * scale));
    yuv_gl_set_planes(y_.data(), u_.data(), v_.data(), y_stride_, u_stride_, v_stride_, width_,
                      height_);
    yuv_gl_display();
}

}  // namespace qv::plat
