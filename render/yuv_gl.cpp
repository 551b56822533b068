/*
 * Draws planar 4:2:0 pictures through one process-wide state: yuv_gl_init builds the program and
 * three textures, yuv_gl_set_planes copies the caller's planes into buffers kept while the
 * geometry stays the same, and yuv_gl_display uploads the copies as luminance textures as wide as
 * each stride, then draws a four-vertex strip whose shader converts them to RGB. The object
 * functions swap or delete the program and texture names so the state can serve more than one
 * context. Each GL call is followed by gl_check_error.
 */
#include "render/yuv_gl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/yuv_gl_program.h"
#include "render/yuv_gl_shaders.h"
#include "render/yuv_gl_state.h"

namespace {

// Locations bound before every relink: a_texCoord at 0, vPosition at 1.
constexpr GLuint k_attribute_first = 0;
constexpr GLuint k_attribute_second = 1;
// Keeps the far edge of the picture from sampling into the stride padding.
constexpr float k_edge_margin = 0.01f;

// The Y plane has height rows, U and V height / 2 rounded down, each row a full stride: height 481
// with a U stride of 352 gives 240 x 352 = 84480 bytes.
size_t plane_bytes(const yuv_gl_state_t& s, int plane) {
    const int rows = plane == 0 ? s.height : s.height / 2;
    const int stride = plane == 0 ? s.y_stride : plane == 1 ? s.u_stride : s.v_stride;
    return static_cast<size_t>(rows) * static_cast<size_t>(stride);
}

void free_copies(yuv_gl_state_t& s) {
    for (uint8_t*& copy : s.copies) {
        std::free(copy);
        copy = nullptr;
    }
}

// Specifies the texture anew at width x rows on each call, with linear filtering and clamped
// edges; callers pass the stride as width, so the row padding is in the texture and the draw's
// coordinates keep it out of view.
void gl_upload_plane(GLuint texture, const uint8_t* data, int width, int rows) {
    glBindTexture(GL_TEXTURE_2D, texture);
    gl_check_error("glBindTexture");
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, rows, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 data);
    gl_check_error("glTexImage2D");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_check_error("glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_check_error("glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_check_error("glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_check_error("glTexParameteri");
}

// Links again before every draw: attribute locations bound in the previous
// frame take effect only at a link.
void gl_validate_program(yuv_gl_state_t& s) {
    glLinkProgram(s.program);
    gl_check_error("glLinkProgram");
    GLint linked = GL_FALSE;
    glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    gl_check_error("glGetProgramiv");
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(s.program, GL_INFO_LOG_LENGTH, &length);
        gl_check_error("glGetProgramiv");
        if (length > 0) {
            char* log = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
            if (log) glGetProgramInfoLog(s.program, length, nullptr, log);
            gl_check_error("glGetProgramInfoLog");
            std::free(log);
        }
        glDeleteProgram(s.program);
        gl_check_error("glDeleteProgram");
        s.program = 0;
    }
    const GLint position = glGetAttribLocation(s.program, "vPosition");
    gl_check_error("glGetAttribLocation");
    // On the first draw the locations are those of yuv_gl_init's link; once the bindings below
    // have been linked, vPosition sits at 1 and position_first is true. Either way each buffer
    // goes to the attribute at its location.
    s.position_first = position != 0;
}

void yuv_gl_draw(yuv_gl_state_t& s) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_check_error("glClearColor");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_check_error("glClear");
    gl_validate_program(s);
    glUseProgram(s.program);
    gl_check_error("glUseProgram");
    // Looked up on each draw, since the program was just relinked; sampler i reads texture unit i,
    // which holds plane i.
    static const char* const k_samplers[k_yuv_gl_planes] = {"SamplerY", "SamplerU", "SamplerV"};
    GLint samplers[k_yuv_gl_planes];
    for (int i = 0; i < k_yuv_gl_planes; ++i) {
        samplers[i] = glGetUniformLocation(s.program, k_samplers[i]);
        gl_check_error("glGetUniformLocation");
    }
    for (int i = 0; i < k_yuv_gl_planes; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        gl_check_error("glActiveTexture");
        glBindTexture(GL_TEXTURE_2D, s.textures[i]);
        gl_check_error("glBindTexture");
        glUniform1i(samplers[i], i);
        gl_check_error("glUniform1i");
    }
    glBindAttribLocation(s.program, k_attribute_second, "vPosition");
    gl_check_error("glBindAttribLocation");
    glBindAttribLocation(s.program, k_attribute_first, "a_texCoord");
    gl_check_error("glBindAttribLocation");

    // visible is the share of each texture row that holds picture; right is where the full stride
    // ends when width fills the viewport. Width 640 and stride 704 give visible 0.909 and right 2
    // x 1.1 - 1 + 0.01 = 1.21, so the screen edge x = 1 samples u = 2 / 2.21, about 0.905, just
    // inside the picture.
    const float visible = static_cast<float>(s.width) / static_cast<float>(s.y_stride);
    const float right =
        2.0f * static_cast<float>(s.y_stride) / static_cast<float>(s.width) - 1.0f + k_edge_margin;
    const GLfloat tex_full[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const GLfloat pos_wide[] = {-1, 1, right, 1, -1, -1, right, -1};
    const GLfloat pos_full[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat tex_visible[] = {0, 1, visible, 1, 0, 0, visible, 0};
    // Two ways to crop the padding: with position_first the whole texture is stretched over a quad
    // reaching past the right screen edge, otherwise a full-screen quad samples only up to
    // visible. Both put the first plane row at the top.
    const GLfloat* first = s.position_first ? tex_full : pos_full;
    const GLfloat* second = s.position_first ? pos_wide : tex_visible;
    glVertexAttribPointer(k_attribute_first, 2, GL_FLOAT, GL_FALSE, 0, first);
    gl_check_error("glVertexAttribPointer");
    glEnableVertexAttribArray(k_attribute_first);
    gl_check_error("glEnableVertexAttribArray");
    glVertexAttribPointer(k_attribute_second, 2, GL_FLOAT, GL_FALSE, 0, second);
    gl_check_error("glVertexAttribPointer");
    glEnableVertexAttribArray(k_attribute_second);
    gl_check_error("glEnableVertexAttribArray");
    // No finish: whoever presents the framebuffer orders its own reads after
    // the draw, and waiting here would only hold the caller's thread.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_check_error("glDrawArrays");
    glDisableVertexAttribArray(k_attribute_first);
    gl_check_error("glDisableVertexAttribArray");
    glDisableVertexAttribArray(k_attribute_second);
    gl_check_error("glDisableVertexAttribArray");
}

}  // namespace

yuv_gl_state_t& yuv_gl_state() {
    static yuv_gl_state_t state;
    return state;
}

void yuv_gl_init() {
    yuv_gl_state_t& s = yuv_gl_state();
    s.program = gl_load_program(k_yuv_vertex_shader, k_yuv_fragment_shader);
    glUseProgram(s.program);
    gl_check_error("glUseProgram");
    glGenTextures(k_yuv_gl_planes, s.textures);
    gl_check_error("glGenTextures");
}

void yuv_gl_set_viewport(int width, int height) {
    glViewport(0, 0, width, height);
    gl_check_error("glViewport");
}

void yuv_gl_set_planes(const void* y, const void* u, const void* v, int y_stride, int u_stride,
                       int v_stride, int width, int height) {
    yuv_gl_state_t& s = yuv_gl_state();
    // Any invalid argument drops the picture and its copies, so display prints rather than drawing
    // stale data.
    if (width <= 0 || height <= 0 || y_stride <= 0 || u_stride <= 0 || v_stride <= 0 || !y || !u ||
        !v) {
        free_copies(s);
        s.width = s.height = s.y_stride = s.u_stride = s.v_stride = 0;
        return;
    }
    // A change of any size or stride frees the copies to be reallocated at the new sizes;
    // unchanged geometry reuses them, which copy_allocations lets a check confirm.
    if (width != s.width || height != s.height || y_stride != s.y_stride ||
        u_stride != s.u_stride || v_stride != s.v_stride) {
        s.width = width;
        s.height = height;
        s.y_stride = y_stride;
        s.u_stride = u_stride;
        s.v_stride = v_stride;
        free_copies(s);
    }
    const void* sources[k_yuv_gl_planes] = {y, u, v};
    for (int i = 0; i < k_yuv_gl_planes; ++i) {
        const size_t bytes = plane_bytes(s, i);
        if (!s.copies[i]) {
            // One byte at least: a one-row picture has empty chroma planes.
            s.copies[i] = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
            ++s.copy_allocations;
        }
        // A failed malloc leaves the copy null, so display reports no picture, and the next call
        // tries the allocation again.
        if (s.copies[i]) std::memcpy(s.copies[i], sources[i], bytes);
    }
}

void yuv_gl_display() {
    yuv_gl_state_t& s = yuv_gl_state();
    if (s.width == 0 || s.height == 0 || !s.copies[0] || !s.copies[1] || !s.copies[2]) {
        std::printf("YUV data unavailable.");
        return;
    }
    // Rows of any length are packed byte to byte; the default of 4 would read
    // past the end of strides that are not multiples of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_check_error("glPixelStorei");
    gl_upload_plane(s.textures[0], s.copies[0], s.y_stride, s.height);
    gl_upload_plane(s.textures[1], s.copies[1], s.u_stride, s.height / 2);
    gl_upload_plane(s.textures[2], s.copies[2], s.v_stride, s.height / 2);
    yuv_gl_draw(s);
}

void yuv_gl_free_planes() {
    free_copies(yuv_gl_state());
}

// Only program and texture names are copied; texture_widths and texture_rows stay 0, so the first
// yuv_gl_draw_planes with this set specifies each texture anew.
yuv_gl_objects yuv_gl_current_objects() {
    const yuv_gl_state_t& s = yuv_gl_state();
    yuv_gl_objects o;
    o.program = s.program;
    for (int i = 0; i < k_yuv_gl_planes; ++i) o.textures[i] = s.textures[i];
    return o;
}

// Replaces the renderer's names without deleting the previous ones.
void yuv_gl_use_objects(const yuv_gl_objects& objects) {
    yuv_gl_state_t& s = yuv_gl_state();
    s.program = objects.program;
    for (int i = 0; i < k_yuv_gl_planes; ++i) s.textures[i] = objects.textures[i];
}

void yuv_gl_delete_objects(const yuv_gl_objects& objects) {
    yuv_gl_state_t& s = yuv_gl_state();
    if (objects.program != 0) {
        // The shaders stay attached after the link; they go with the program.
        GLuint shaders[2] = {0, 0};
        GLsizei count = 0;
        glGetAttachedShaders(objects.program, 2, &count, shaders);
        gl_check_error("glGetAttachedShaders");
        for (GLsizei i = 0; i < count; ++i) {
            glDeleteShader(shaders[i]);
            gl_check_error("glDeleteShader");
        }
        glDeleteProgram(objects.program);
        gl_check_error("glDeleteProgram");
        // A name the renderer still holds is cleared so later draws do not reach a deleted object;
        // the textures are compared one by one below for the same reason.
        if (s.program == objects.program) s.program = 0;
    }
    GLuint textures[k_yuv_gl_planes];
    for (int i = 0; i < k_yuv_gl_planes; ++i) textures[i] = objects.textures[i];
    glDeleteTextures(k_yuv_gl_planes, textures);
    gl_check_error("glDeleteTextures");
    for (int i = 0; i < k_yuv_gl_planes; ++i)
        if (s.textures[i] == objects.textures[i]) s.textures[i] = 0;
}
