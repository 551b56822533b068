/*
 * Builds the function tables of the bitmap and YUV picture classes and registers them with the
 * class registry. Each binder template casts the void* object pointer of a table entry to the
 * concrete type and forwards the call to the member of the same name, so the tables declared in
 * bitmap.h and yuv.h reach bitmap_t and yuv_t. fill_bitmap_tables and fill_yuv_tables set every
 * entry of their class record, hand the record to fill_object_table and return its header, which
 * register_picture_classes passes to class_registry_register. Static initialisers at the end of
 * the file build the two conversion tables and then run registration once at load.
 */
#include "bas/class_record.h"
#include "bitmap/bitmap.h"
#include "bitmap/registrations.h"
#include "bitmap/rgb_bitmap.h"
#include "bitmap/yuv.h"
#include "bitmap/yuv_picture.h"
#include "bitmap/yuv_table.h"

namespace {

template <class T>
struct _bio_binder_bitmap_ {
    // The cast is valid only when obj points at a T; each table is filled with the binder of the
    // class it is registered under.
    static T* me(void* obj) { return static_cast<T*>(obj); }
    static bool init(void* o, int w, int h, EBitmapFormat f, bool flag) {
        return me(o)->init(w, h, f, flag);
    }
    static void clear(void* o) { me(o)->clear(); }
    // other is cast to T as well, so the source must be an object of the same class.
    static void clone(void* o, void* other) { me(o)->clone(static_cast<T*>(other)); }
    static bool valid(void* o) { return me(o)->valid(); }
    static int width(void* o) { return me(o)->width(); }
    static int height(void* o) { return me(o)->height(); }
    static EBitmapFormat format(void* o) { return me(o)->format(); }
    static int scanline_width(void* o) { return me(o)->scanline_width(); }
    static bool is_updown_bitmap(void* o) { return me(o)->is_updown_bitmap(); }
    static void* file_image_data(void* o, unsigned* size) { return me(o)->file_image_data(size); }
    static void* image_data(void* o, unsigned* size) { return me(o)->image_data(size); }
    static QV_BITMAPINFOHEADER_EX* info_header(void* o) { return me(o)->info_header(); }
    static void* scanline_data(void* o, int row) { return me(o)->scanline_data(row); }
    static void decode_from(void* o, QV_BITMAPINFOHEADER_EX* h, unsigned char* p, int size) {
        me(o)->decode_from(h, p, size);
    }
};

template <class T>
struct _bio_binder_yuv_ {
    static T* me(void* obj) { return static_cast<T*>(obj); }
    static void clear(void* o) { me(o)->clear(); }
    static int width(void* o) { return me(o)->width(); }
    static int height(void* o) { return me(o)->height(); }
    static int ystripe(void* o) { return me(o)->ystripe(); }
    static int ustripe(void* o) { return me(o)->ustripe(); }
    static int vstripe(void* o) { return me(o)->vstripe(); }
    static void* ydata(void* o) { return me(o)->ydata(); }
    static void* udata(void* o) { return me(o)->udata(); }
    static void* vdata(void* o) { return me(o)->vdata(); }
    static bool alloc_pic(void* o, int w, int h, int ys, int uvs) {
        return me(o)->alloc_pic(w, h, ys, uvs);
    }
    static void refer_data(void* o, int w, int h, int ys, int us, int vs, void* y, void* u,
                           void* v) {
        me(o)->refer_data(w, h, ys, us, vs, y, u, v);
    }
    static void refer_image(void* o, void* other) { me(o)->refer_image(static_cast<T*>(other)); }
    static void refer_sub_image(void* o, void* other, int x, int y, int w, int h) {
        me(o)->refer_sub_image(static_cast<T*>(other), x, y, w, h);
    }
    static bool clone(void* o, void* other) { return me(o)->clone(static_cast<T*>(other)); }
    static void yuv2rgb(void* o, unsigned char* out, int stride, EBitmapFormat f, bool flag) {
        me(o)->yuv2rgb(out, stride, f, flag);
    }
};

// Static storage, so the headers handed to class_registry_register stay valid for the life of the
// program.
class_record_t<bitmap_vtbl_t> g_bitmap_record;
class_record_t<yuv_vtbl_t> g_yuv_record;

vtbl_m* fill_bitmap_tables() {
    using B = _bio_binder_bitmap_<bitmap_t>;
    bitmap_vtbl_t& t = g_bitmap_record.intf;
    // Stamps the header with bitmap_r's uid, the name the filled table is registered under.
    vtbl_header_init(t.hdr, bitmap_r::k_uid);
    t.init = &B::init;
    t.clear = &B::clear;
    t.clone = &B::clone;
    t.valid = &B::valid;
    t.width = &B::width;
    t.height = &B::height;
    t.format = &B::format;
    t.scanline_width = &B::scanline_width;
    t.is_updown_bitmap = &B::is_updown_bitmap;
    t.file_image_data = &B::file_image_data;
    t.image_data = &B::image_data;
    t.info_header = &B::info_header;
    t.scanline_data = &B::scanline_data;
    t.decode_from = &B::decode_from;
    // The interface entries are set first; fill_object_table then fills the rest of the record for
    // bitmap_t.
    fill_object_table<bitmap_t>(g_bitmap_record);
    return &t.hdr;
}

// Same pattern as fill_bitmap_tables, with yuv_r's uid and the binder for yuv_t.
vtbl_m* fill_yuv_tables() {
    using Y = _bio_binder_yuv_<yuv_t>;
    yuv_vtbl_t& t = g_yuv_record.intf;
    vtbl_header_init(t.hdr, yuv_r::k_uid);
    t.clear = &Y::clear;
    t.width = &Y::width;
    t.height = &Y::height;
    t.ystripe = &Y::ystripe;
    t.ustripe = &Y::ustripe;
    t.vstripe = &Y::vstripe;
    t.ydata = &Y::ydata;
    t.udata = &Y::udata;
    t.vdata = &Y::vdata;
    t.alloc_pic = &Y::alloc_pic;
    t.refer_data = &Y::refer_data;
    t.refer_image = &Y::refer_image;
    t.refer_sub_image = &Y::refer_sub_image;
    t.clone = &Y::clone;
    t.yuv2rgb = &Y::yuv2rgb;
    fill_object_table<yuv_t>(g_yuv_record);
    return &t.hdr;
}

}  // namespace

void register_picture_classes() {
    // Filling a record twice would rewrite tables that clients already use.
    static vtbl_m* bitmap = fill_bitmap_tables();
    // Only the fills are guarded by function-local statics; class_registry_register runs on every
    // call, each time with the same two headers.
    static vtbl_m* yuv = fill_yuv_tables();
    class_registry_register(bitmap);
    class_registry_register(yuv);
}

namespace {
// The conversion tables are built before the classes that use them register.
const bool g_tables_built = (CYUVTable::rgb32(), CYUVTable::rgb565(), true);
// _autorun_help_get_result_ runs registration during static initialisation; defined after
// g_tables_built, it initialises after it within this file.
const int g_pictures_registered = _autorun_help_get_result_(&register_picture_classes);
}  // namespace
