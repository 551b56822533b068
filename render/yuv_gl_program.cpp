/*
 * Compiles the renderer's shaders and links them into a program, printing the info log of any
 * failed step and answering 0 instead of a name; gl_check_error drains and prints GL's error queue
 * after each call.
 */
#include "render/yuv_gl_program.h"

#include <cstdio>
#include <string>

namespace {

// Without a current context some drivers answer an error on every query; the
// report stops after this many so that it can never spin.
constexpr int k_max_errors_reported = 16;

// The reported length counts the terminating NUL, so the string is cut at the first NUL; a length
// of 0 or less gives an empty log.
std::string info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

}  // namespace

void gl_check_error(const char* name) {
    // Each glGetError call removes one queued error, so the loop prints them in turn and stops at
    // the first GL_NO_ERROR or after 16.
    for (int i = 0; i < k_max_errors_reported; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        std::printf("error::after %s() glError (0x%x)\n", name, error);
    }
}

GLuint gl_load_shader(const char* source, GLenum type) {
    const GLuint shader = glCreateShader(type);
    gl_check_error("glCreateShader");
    // A failed glCreateShader gives name 0, returned without compiling.
    if (!shader) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    gl_check_error("glShaderSource");
    glCompileShader(shader);
    gl_check_error("glCompileShader");
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    gl_check_error("glGetShaderiv");
    if (!compiled) {
        const std::string log = info_log(shader, false);
        if (!log.empty())
            std::printf("error::Could not compile shader %d:\n%s\n", type, log.c_str());
        // The failed shader is deleted, so only a compiled shader's name is ever returned.
        glDeleteShader(shader);
        gl_check_error("glDeleteShader");
        return 0;
    }
    return shader;
}

GLuint gl_load_program(const char* vertex_source, const char* fragment_source) {
    const GLuint vertex = gl_load_shader(vertex_source, GL_VERTEX_SHADER);
    const GLuint fragment = gl_load_shader(fragment_source, GL_FRAGMENT_SHADER);
    const GLuint program = glCreateProgram();
    gl_check_error("glCreateProgram");
    // The shaders stay attached after a successful link; yuv_gl_delete_objects finds them through
    // the program and deletes them with it.
    if (!program) return 0;
    glAttachShader(program, vertex);
    gl_check_error("glAttachShader");
    glAttachShader(program, fragment);
    gl_check_error("glAttachShader");
    glLinkProgram(program);
    gl_check_error("glLinkProgram");
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    gl_check_error("glGetProgramiv");
    if (linked != GL_TRUE) {
        const std::string log = info_log(program, true);
        if (!log.empty()) std::printf("error::Could not link program:\n%s\n", log.c_str());
        glDeleteProgram(program);
        gl_check_error("glDeleteProgram");
        return 0;
    }
    return program;
}
