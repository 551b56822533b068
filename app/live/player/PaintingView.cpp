#include "app/live/player/PaintingView.h"

#include <dlfcn.h>
#include <link.h>

#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QSurfaceFormat>
#include <QTouchEvent>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/live/player/touch_grid.h"
#include "render/yuv_gl.h"

namespace qv::player {
namespace {

// The renderer keeps one process-wide state (program, textures, plane
// copies): every call into it takes this lock.
std::mutex& renderer_lock() {
    static std::mutex m;
    return m;
}

QSurfaceFormat es2_format(QSurfaceFormat f) {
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

PaintingView::PaintingView(QWidget* parent) : QOpenGLWidget(parent) {
    // The renderer's shaders are OpenGL ES 2.
    const QSurfaceFormat f = es2_format(format());
    setFormat(f);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
}

PaintingView::~PaintingView() {
    std::lock_guard lock(renderer_lock());
    yuv_gl_free_planes();
}

void PaintingView::initializeGL() {
    pin_gl_driver();
    std::lock_guard lock(renderer_lock());
    yuv_gl_init();
}

void PaintingView::resizeGL(int w, int h) {
    std::lock_guard lock(renderer_lock());
    const qreal ratio = devicePixelRatioF();
    yuv_gl_set_viewport(static_cast<int>(w * ratio), static_cast<int>(h * ratio));
}

void PaintingView::paintGL() {
    std::lock_guard lock(renderer_lock());
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!has_picture_) return;
    // The program and textures belong to this context; another view may have
    // initialised the renderer in its own since.
    yuv_gl_init();
    const qreal ratio = devicePixelRatioF();
    yuv_gl_set_viewport(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    yuv_gl_display();
}

void PaintingView::request_repaint() {
    QPointer<PaintingView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->update();
        },
        Qt::QueuedConnection);
}

void PaintingView::DisplayYUVdata(const YUV_PICTURE* p) {
    if (!p || !p->y || !p->u || !p->v) return;
    {
        std::lock_guard lock(renderer_lock());
        yuv_gl_set_planes(p->y, p->u, p->v, static_cast<int>(p->y_stride),
                          static_cast<int>(p->u_stride), static_cast<int>(p->v_stride),
                          static_cast<int>(p->width), static_cast<int>(p->height));
        has_picture_ = true;
    }
    ++pictures_;
    request_repaint();
}

void PaintingView::erase() {
    {
        std::lock_guard lock(renderer_lock());
        has_picture_ = false;
    }
    request_repaint();
}

long PaintingView::getPointInRect(QPointF point) const {
    return touch_cell(point.x(), point.y(), width(), height());
}

void PaintingView::touchArea(long area) {
    if (delegate_) delegate_->touchArea(area);
}

void PaintingView::touch_ended(QPointF previous) {
    const touch_action action = touch_action_for_cell(static_cast<int>(getPointInRect(previous)));
    if (action.central) {
        if (delegate_) delegate_->touchCentralArea();
        return;
    }
    if (delegate_) delegate_->touchAreas(action.directions);
}

void PaintingView::mousePressEvent(QMouseEvent* event) {
    previous_ = event->position();
}

void PaintingView::mouseMoveEvent(QMouseEvent* event) {
    previous_ = event->position();
}

void PaintingView::mouseReleaseEvent(QMouseEvent* event) {
    // The location before the release, as a finger's last resting place.
    const QPointF previous = previous_;
    previous_ = event->position();
    if (event->button() == Qt::LeftButton) touch_ended(previous);
}

bool PaintingView::event(QEvent* event) {
    if (event->type() == QEvent::TouchEnd) {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Only a single finger steers; two lifted together report nothing.
        if (touch->points().size() == 1) touch_ended(touch->points().first().lastPosition());
        event->accept();
        return true;
    }
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate) {
        event->accept();
        return true;
    }
    return QOpenGLWidget::event(event);
}

}  // namespace qv::player
