/*
 * Gives the renderer a target without a window: open takes the surfaceless EGL display,
 * initialises it, chooses an ES2 config, creates an ES2 context current with no surface, then
 * builds a framebuffer whose colour attachment is an RGBA8 renderbuffer of the requested size.
 * Each failure ends with the object as if newly constructed, so open may be tried again;
 * read_pixels copies the drawn result back to memory.
 */
#include "render/offscreen_view.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstdio>

namespace {

// eglGetError reports the thread's last EGL error, so this runs before any further EGL call could
// replace it; a null why only skips the copy.
void describe_failure(std::string* why, const char* step) {
    char text[160];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%x)", step,
                  static_cast<unsigned>(eglGetError()));
    if (why) *why = text;
}

}  // namespace

gl_offscreen_view::~gl_offscreen_view() {
    close();
}

bool gl_offscreen_view::open(int width, int height, std::string* why) {
    // Releases what an earlier open made, so opening twice does not leak it.
    close();
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return fail(why, "eglGetProcAddress(eglGetPlatformDisplayEXT)");
    display_ = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return fail(why, "eglGetPlatformDisplayEXT(surfaceless)");
    EGLint major = 0, minor = 0;
    // On failure display_ is cleared so that no later close makes EGL calls on a display that
    // never initialised.
    if (!eglInitialize(display_, &major, &minor)) {
        describe_failure(why, "eglInitialize");
        display_ = EGL_NO_DISPLAY;
        return false;
    }
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display_, config_attributes, &config, 1, &configs) || configs < 1)
        return fail(why, "eglChooseConfig(ES2 pbuffer)");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(why, "eglBindAPI");
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, context_attributes);
    if (context_ == EGL_NO_CONTEXT) return fail(why, "eglCreateContext(ES2)");
    if (!make_current()) return fail(why, "eglMakeCurrent(surfaceless)");
    width_ = width;
    height_ = height;
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    // An incomplete framebuffer is a GL failure, not an EGL one, so the reason is set after close
    // instead of through fail.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        close();
        if (why) *why = "framebuffer with an RGBA8 renderbuffer is incomplete";
        return false;
    }
    return true;
}

bool gl_offscreen_view::fail(std::string* why, const char* step) {
    describe_failure(why, step);
    close();
    return false;
}

bool gl_offscreen_view::make_current() const {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void gl_offscreen_view::bind_framebuffer() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

std::vector<uint8_t> gl_offscreen_view::read_pixels() const {
    // Four bytes per pixel, rows unpadded at pack alignment 1: a 3 x 2 view gives 24 bytes, read
    // from whichever framebuffer is bound.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void gl_offscreen_view::close() {
    // GL names can be deleted only with their context current; they are zeroed either way.
    if (context_ != EGL_NO_CONTEXT && make_current()) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
    }
    framebuffer_ = renderbuffer_ = 0;
    if (display_ != EGL_NO_DISPLAY) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        // The display is process-wide and may serve other views, so it stays
        // initialised.
    }
    context_ = EGL_NO_CONTEXT;
    display_ = EGL_NO_DISPLAY;
    width_ = height_ = 0;
}
