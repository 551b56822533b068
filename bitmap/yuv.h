/*
 * Declares the function table and reference class for planar YUV 4:2:0 pictures, built the same
 * way as the bitmap reference. yuv_ix forwards each member call through Ref::vtbl() and passes
 * Ref's x_self() as the object pointer; yuv_r provides both through object_ix_ex under k_uid. The
 * entries cover the plane geometry, allocating planes, referring to planes held elsewhere,
 * copying, and conversion into an RGB buffer.
 */
#pragma once
// Client reference to a planar YUV 4:2:0 picture ("uid.impl.bitmap.yuv").

#include "bas/object_ref.h"
#include "bitmap/picture_types.h"

// fill_yuv_tables sets every entry to a binder that casts the object pointer to yuv_t.
struct yuv_vtbl_t {
    vtbl_m hdr;
    void (*clear)(void* obj);
    int (*width)(void* obj);
    int (*height)(void* obj);
    int (*ystripe)(void* obj);
    int (*ustripe)(void* obj);
    int (*vstripe)(void* obj);
    void* (*ydata)(void* obj);
    void* (*udata)(void* obj);
    void* (*vdata)(void* obj);
    // Both chroma planes get a single stride here, whereas refer_data takes a separate stride for
    // each plane.
    bool (*alloc_pic)(void* obj, int width, int height, int y_stride, int uv_stride);
    void (*refer_data)(void* obj, int width, int height, int y_stride, int u_stride, int v_stride,
                       void* y, void* u, void* v);
    // For refer_image, refer_sub_image and clone, other is the object pointer of a picture of the
    // same class; the filled entries cast it to yuv_t.
    void (*refer_image)(void* obj, void* other);
    void (*refer_sub_image)(void* obj, void* other, int x, int y, int width, int height);
    bool (*clone)(void* obj, void* other);
    // out_stride is the distance in bytes between output rows, and format picks the EBitmapFormat
    // pixel layout.
    void (*yuv2rgb)(void* obj, unsigned char* out, int out_stride, EBitmapFormat format, bool flag);
};

// Operations of a picture reference; Ref supplies vtbl() and x_self().
template <class Ref>
class yuv_ix {
public:
    void clear() const { v()->clear(self()); }
    int width() const { return v()->width(self()); }
    int height() const { return v()->height(self()); }
    int ystripe() const { return v()->ystripe(self()); }
    int ustripe() const { return v()->ustripe(self()); }
    int vstripe() const { return v()->vstripe(self()); }
    void* ydata() const { return v()->ydata(self()); }
    void* udata() const { return v()->udata(self()); }
    void* vdata() const { return v()->vdata(self()); }
    bool alloc_pic(int width, int height, int y_stride, int uv_stride) const {
        return v()->alloc_pic(self(), width, height, y_stride, uv_stride);
    }
    void refer_data(int width, int height, int y_stride, int u_stride, int v_stride, void* y,
                    void* u, void* vp) const {
        // The last parameter is named vp because v() already names the table accessor in this
        // class.
        v()->refer_data(self(), width, height, y_stride, u_stride, v_stride, y, u, vp);
    }
    void refer_image(const Ref& other) const { v()->refer_image(self(), other.x_self()); }
    void refer_sub_image(const Ref& other, int x, int y, int width, int height) const {
        v()->refer_sub_image(self(), other.x_self(), x, y, width, height);
    }
    // Unlike bitmap_ix::clone, this clone reports success as a bool.
    bool clone(const Ref& other) const { return v()->clone(self(), other.x_self()); }
    void yuv2rgb(unsigned char* out, int out_stride, EBitmapFormat format, bool flag) const {
        v()->yuv2rgb(self(), out, out_stride, format, flag);
    }

private:
    // Resolved per call, through the table of Ref's class.
    static const yuv_vtbl_t* v() { return Ref::vtbl(); }
    // The static_cast is valid only when Ref derives from this class, as yuv_r does.
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class yuv_r : public object_ix_ex<yuv_r, yuv_vtbl_t, registry_wait::yes>, public yuv_ix<yuv_r> {
public:
    static constexpr const char* k_uid = "uid.impl.bitmap.yuv";
    using object_ix_ex::object_ix_ex;
};
