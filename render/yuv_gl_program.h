#pragma once
// Shader and program helpers of the renderer; failures are printed and
// answered as GL name 0.

#include <GLES2/gl2.h>

// Prints every queued GL error, naming the call just made.
void gl_check_error(const char* name);
GLuint gl_load_shader(const char* source, GLenum type);
GLuint gl_load_program(const char* vertex_source, const char* fragment_source);
