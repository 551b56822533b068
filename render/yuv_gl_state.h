#pragma once
// The renderer's process-wide state, shared by its units; read-only for
// anyone else.

#include <GLES2/gl2.h>

#include <cstdint>

#include "render/yuv_gl.h"

struct yuv_gl_state_t {
    GLuint program = 0;  // 0 once a link failed
    GLuint textures[k_yuv_gl_planes] = {0, 0, 0};
    int width = 0;
    int height = 0;
    int y_stride = 0;
    int u_stride = 0;
    int v_stride = 0;
    uint8_t* copies[k_yuv_gl_planes] = {nullptr, nullptr, nullptr};
    bool position_first = false;  // "vPosition" is not at location 0
    // Plane copies allocated so far: unchanged geometry must reuse them.
    int64_t copy_allocations = 0;
};

yuv_gl_state_t& yuv_gl_state();
