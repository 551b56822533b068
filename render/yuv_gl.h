#pragma once
// OpenGL ES 2 renderer of planar YUV 4:2:0 pictures: the planes are copied,
// uploaded as three luminance textures and converted to RGB in the fragment
// shader. Process-wide state, one caller thread at a time; every call but
// set_planes and free_planes needs the caller's GL context current.

// Compiles and links the program, makes it current and creates the textures.
void yuv_gl_init();
void yuv_gl_set_viewport(int width, int height);
// Copies the planes: the picture may go away right after. A non-positive size
// or stride, or a missing plane, leaves no picture to display.
void yuv_gl_set_planes(const void* y, const void* u, const void* v, int y_stride, int u_stride,
                       int v_stride, int width, int height);
// Draws the copied picture into the bound framebuffer, or prints
// "YUV data unavailable." when there is none.
void yuv_gl_display();
void yuv_gl_free_planes();

// The GL objects yuv_gl_init makes in the current context. A caller that
// draws in more than one context keeps one set per context: it takes the set
// after yuv_gl_init, hands it back before drawing in that context, and
// deletes it with that context current when the context goes. A second
// yuv_gl_init would otherwise make a new set and orphan the old one.
// The picture planes the renderer draws: Y, U and V, a texture each.
inline constexpr int k_yuv_gl_planes = 3;

struct yuv_gl_objects {
    unsigned program = 0;
    unsigned textures[k_yuv_gl_planes] = {0, 0, 0};
    // What yuv_gl_draw_planes last gave each texture (width, rows); 0 until
    // it specified one.
    int texture_widths[k_yuv_gl_planes] = {0, 0, 0};
    int texture_rows[k_yuv_gl_planes] = {0, 0, 0};
};
yuv_gl_objects yuv_gl_current_objects();
void yuv_gl_use_objects(const yuv_gl_objects& objects);
// Deletes the program, its shaders and the textures in the current context;
// the renderer forgets any of these names it still held.
void yuv_gl_delete_objects(const yuv_gl_objects& objects);

// The drawing view's frame path, for a caller that draws a stream of
// pictures in one context with its own set: the planes are uploaded
// straight from the caller's memory (they need to stay valid only during
// the call), a texture is specified again only when its plane's size
// changed and updated in place otherwise, and the program is used as linked
// by yuv_gl_init. The picture and its colours are those of yuv_gl_display,
// drawn into the current viewport; clearing is the caller's. The set must be
// current (yuv_gl_use_objects) and its context current. A missing plane or
// a geometry yuv_gl_set_planes would not keep draws nothing.
void yuv_gl_draw_planes(yuv_gl_objects& objects, const void* y, const void* u, const void* v,
                        int y_stride, int u_stride, int v_stride, int width, int height);
