/*
 * Builds the function tables of the five codec classes and registers them when this file's static
 * initialization runs. Each binder template turns a table entry's void* back into its class and
 * calls the method of the same name. Each fill function writes the header identifier, points every
 * entry at a binder, lets fill_object_table complete the record for the class, and returns the
 * header. register_codec_binders collects those headers in a function-local static array and hands
 * each one to class_registry_register.
 */
#include "bas/class_record.h"
#include "codec/audio_codec.h"
#include "codec/codec_audio.h"
#include "codec/codec_video.h"
#include "codec/placeholders.h"
#include "codec/registrations.h"
#include "codec/video_codec.h"

namespace {

template <class T>
struct _bio_binder_codec_video_ {
    // The void* must point at a T object; static_cast performs no check.
    static T* me(void* o) { return static_cast<T*>(o); }
    static int init(void* o) { return me(o)->init(); }
    static int init2(void* o, int a, int b) { return me(o)->init2(a, b); }
    static void clean(void* o) { me(o)->clean(); }
    static void reset(void* o) { me(o)->reset(); }
    static int decode(void* o, yuv_r* picture, const void* data, int length) {
        return me(o)->decode(picture, data, length);
    }
    static int encode(void* o, const void** out, int* out_length, const void* picture,
                      int picture_length, int width, int height, int bit_rate) {
        return me(o)->encode(out, out_length, picture, picture_length, width, height, bit_rate);
    }
    static void set_code_type(void* o, EVideoCodeType t) { me(o)->set_code_type(t); }
};

template <class T>
struct _bio_binder_codec_audio_ {
    static T* me(void* o) { return static_cast<T*>(o); }
    static int init(void* o) { return me(o)->init(); }
    static void clean(void* o) { me(o)->clean(); }
    static int decode(void* o, void* out, int* out_length, const void* in, int in_length,
                      int rate) {
        return me(o)->decode(out, out_length, in, in_length, rate);
    }
    static int encode(void* o, void* out, int* out_length, const void* in, int in_length,
                      int rate) {
        return me(o)->encode(out, out_length, in, in_length, rate);
    }
    static void set_code_type(void* o, EAudioCodeType t) { me(o)->set_code_type(t); }
};

template <class T>
struct _bio_binder_video_player_ {
    static T* me(void* o) { return static_cast<T*>(o); }
    static int init(void* o) { return me(o)->init(); }
    static int uninit(void* o) { return me(o)->uninit(); }
    static void start(void* o) { me(o)->start(); }
    static void stop(void* o) { me(o)->stop(); }
    static void insert_frame(void* o, const char* d, int n) { me(o)->insert_frame(d, n); }
    static int get_buffer_size(void* o) { return me(o)->get_buffer_size(); }
    static void set_wnd(void* o, void* w) { me(o)->set_wnd(w); }
    static void set_image_param(void* o, int a, int b, int c) { me(o)->set_image_param(a, b, c); }
};

template <class T>
struct _bio_binder_audio_collector_ {
    static T* me(void* o) { return static_cast<T*>(o); }
    // Static: the table entry receives no object, so it forwards straight to T::instance.
    static void* instance() { return T::instance(); }
    static int init(void* o, int a, int b, int c, int d, int e) {
        return me(o)->init(a, b, c, d, e);
    }
    static int uninit(void* o) { return me(o)->uninit(); }
    static int set_audio_data_cb(void* o, callback_m* cb) { return me(o)->set_audio_data_cb(cb); }
    static void reset_audio_data_cb(void* o, int a) { me(o)->reset_audio_data_cb(a); }
    static int start(void* o) { return me(o)->start(); }
    static int stop(void* o) { return me(o)->stop(); }
};

template <class T>
struct _bio_binder_audio_player_ {
    static T* me(void* o) { return static_cast<T*>(o); }
    static int init(void* o, void* a, int b, int c, int d, int e) {
        return me(o)->init(a, b, c, d, e);
    }
    static void start(void* o) { me(o)->start(); }
    static void stop(void* o) { me(o)->stop(); }
    static void insert_frame(void* o, const char* d, int n) { me(o)->insert_frame(d, n); }
};

// Namespace-scope records live for the whole program, which the registered headers need because
// they point into these records.
class_record_t<codec_video_vtbl_t> g_video_record;
class_record_t<video_player_vtbl_t> g_video_player_record;
class_record_t<codec_audio_vtbl_t> g_audio_record;
class_record_t<audio_collector_vtbl_t> g_audio_collector_record;
class_record_t<audio_player_vtbl_t> g_audio_player_record;

vtbl_m* fill_video_tables() {
    using B = _bio_binder_codec_video_<codec_video_t>;
    codec_video_vtbl_t& t = g_video_record.intf;
    // Must match codec_video_r::k_uid so that client references find this table.
    vtbl_header_init(t.hdr, codec_video_r::k_uid);
    t.init = &B::init;
    t.init2 = &B::init2;
    t.clean = &B::clean;
    t.reset = &B::reset;
    t.decode = &B::decode;
    t.encode = &B::encode;
    t.set_code_type = &B::set_code_type;
    // The record's class-level part is filled by fill_object_table, separately from the interface
    // entries above.
    fill_object_table<codec_video_t>(g_video_record);
    // Returns the header embedded in the record; this is what class_registry_register receives.
    return &t.hdr;
}

vtbl_m* fill_video_player_tables() {
    using B = _bio_binder_video_player_<video_player_t>;
    video_player_vtbl_t& t = g_video_player_record.intf;
    vtbl_header_init(t.hdr, k_uid_video_player);
    t.init = &B::init;
    t.uninit = &B::uninit;
    t.start = &B::start;
    t.stop = &B::stop;
    t.insert_frame = &B::insert_frame;
    t.get_buffer_size = &B::get_buffer_size;
    t.set_wnd = &B::set_wnd;
    t.set_image_param = &B::set_image_param;
    fill_object_table<video_player_t>(g_video_player_record);
    return &t.hdr;
}

vtbl_m* fill_audio_tables() {
    using B = _bio_binder_codec_audio_<codec_audio_t>;
    codec_audio_vtbl_t& t = g_audio_record.intf;
    // Must match codec_audio_r::k_uid so that client references find this table.
    vtbl_header_init(t.hdr, codec_audio_r::k_uid);
    t.init = &B::init;
    t.clean = &B::clean;
    t.decode = &B::decode;
    t.encode = &B::encode;
    t.set_code_type = &B::set_code_type;
    fill_object_table<codec_audio_t>(g_audio_record);
    return &t.hdr;
}

vtbl_m* fill_audio_collector_tables() {
    using B = _bio_binder_audio_collector_<audio_collector_t>;
    audio_collector_vtbl_t& t = g_audio_collector_record.intf;
    vtbl_header_init(t.hdr, k_uid_audio_collector);
    // Stores a function that takes no object, matching the table's instance entry.
    t.instance = &B::instance;
    t.init = &B::init;
    t.uninit = &B::uninit;
    t.set_audio_data_cb = &B::set_audio_data_cb;
    t.reset_audio_data_cb = &B::reset_audio_data_cb;
    t.start = &B::start;
    t.stop = &B::stop;
    fill_object_table<audio_collector_t>(g_audio_collector_record);
    return &t.hdr;
}

vtbl_m* fill_audio_player_tables() {
    using B = _bio_binder_audio_player_<audio_player_t>;
    audio_player_vtbl_t& t = g_audio_player_record.intf;
    // The placeholder identifiers come from placeholders.h.
    vtbl_header_init(t.hdr, k_uid_audio_player);
    t.init = &B::init;
    t.start = &B::start;
    t.stop = &B::stop;
    t.insert_frame = &B::insert_frame;
    fill_object_table<audio_player_t>(g_audio_player_record);
    return &t.hdr;
}

}  // namespace

void register_codec_binders() {
    // Filling a record twice would rewrite tables that clients already use.
    static vtbl_m* const tables[] = {fill_video_tables(), fill_video_player_tables(),
                                     fill_audio_tables(), fill_audio_collector_tables(),
                                     fill_audio_player_tables()};
    // Registers in array order: video, video player, audio, audio collector, audio player.
    for (vtbl_m* t : tables) class_registry_register(t);
}

namespace {
// Initializing this constant ties the call to register_codec_binders to the static initialization
// of this file; the value is not read here.
const int g_codec_registered = _autorun_help_get_result_(&register_codec_binders);
}
