// The drawing view's frame path: the same textures, program and picture as
// yuv_gl_display, without its per-frame plane copy, texture re-creation
// (glTexImage2D) and program link, which a stream of 25 pictures a second
// pays for nothing (on a software rasteriser each glTexImage2D also
// reallocates and faults in the texture's storage).

#include <GLES2/gl2.h>

#include "render/yuv_gl.h"
#include "render/yuv_gl_program.h"

namespace {

// Uploads one plane into its texture: in place when the texture already has
// the plane's size, otherwise specified anew with the renderer's sampling.
void upload_plane(yuv_gl_objects& o, int plane, const void* data, int width, int rows) {
    glBindTexture(GL_TEXTURE_2D, o.textures[plane]);
    gl_check_error("glBindTexture");
    if (o.texture_widths[plane] == width && o.texture_rows[plane] == rows) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
        gl_check_error("glTexSubImage2D");
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, rows, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 data);
    gl_check_error("glTexImage2D");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_check_error("glTexParameteri");
    o.texture_widths[plane] = width;
    o.texture_rows[plane] = rows;
}

}  // namespace

void yuv_gl_draw_planes(yuv_gl_objects& o, const void* y, const void* u, const void* v,
                        int y_stride, int u_stride, int v_stride, int width, int height) {
    if (!y || !u || !v || width <= 0 || height <= 0 || y_stride <= 0 || u_stride <= 0 ||
        v_stride <= 0 || o.program == 0)
        return;
    // Rows of any length are packed byte to byte (strides need not be
    // multiples of 4).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_check_error("glPixelStorei");
    // Textures as wide as the strides, chroma rows rounded down: the layout
    // yuv_gl_display uploads.
    upload_plane(o, 0, y, y_stride, height);
    upload_plane(o, 1, u, u_stride, height / 2);
    upload_plane(o, 2, v, v_stride, height / 2);

    glUseProgram(o.program);
    gl_check_error("glUseProgram");
    static const char* const k_samplers[k_yuv_gl_planes] = {"SamplerY", "SamplerU", "SamplerV"};
    for (int i = 0; i < k_yuv_gl_planes; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, o.textures[i]);
        glUniform1i(glGetUniformLocation(o.program, k_samplers[i]), i);
    }
    gl_check_error("glUniform1i");
    // Whatever locations the link gave: the program is not linked again.
    const GLint position = glGetAttribLocation(o.program, "vPosition");
    const GLint coord = glGetAttribLocation(o.program, "a_texCoord");
    gl_check_error("glGetAttribLocation");
    if (position < 0 || coord < 0) return;
    // The first plane row at the top; the texture coordinates stop at
    // width / stride, so the stride padding stays out of view.
    const float visible = static_cast<float>(width) / static_cast<float>(y_stride);
    const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat coords[] = {0, 1, visible, 1, 0, 0, visible, 0};
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(coord), 2, GL_FLOAT, GL_FALSE, 0, coords);
    glEnableVertexAttribArray(static_cast<GLuint>(coord));
    gl_check_error("glVertexAttribPointer");
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_check_error("glDrawArrays");
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glDisableVertexAttribArray(static_cast<GLuint>(coord));
    gl_check_error("glDisableVertexAttribArray");
}
