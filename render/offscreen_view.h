#pragma once
// Stand-in for the phone's drawing view where there is no window system: an
// OpenGL ES 2 context on a surfaceless EGL display and a framebuffer object
// with an RGBA8 renderbuffer as the view's colour buffer.

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <vector>

class gl_offscreen_view {
public:
    gl_offscreen_view() = default;
    ~gl_offscreen_view();
    gl_offscreen_view(const gl_offscreen_view&) = delete;
    gl_offscreen_view& operator=(const gl_offscreen_view&) = delete;

    // Makes the context current on this thread and binds the framebuffer.
    // False, with the failing step in *why, when no display or context can be
    // had.
    bool open(int width, int height, std::string* why);
    bool make_current() const;
    void bind_framebuffer() const;
    // The phone presents its renderbuffer here; off screen there is nothing
    // to show.
    void present() const {}
    int width() const { return width_; }
    int height() const { return height_; }
    // width x height RGBA pixels, bottom row first (as GL reads them).
    std::vector<uint8_t> read_pixels() const;

private:
    void close();
    // Describes the failed step (with EGL's error), then releases everything.
    bool fail(std::string* why, const char* step);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};
