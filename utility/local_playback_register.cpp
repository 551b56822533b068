/*
 * Exposes local_playback_t through a table of plain function pointers. Each binder entry takes the
 * object as void*, casts it to T and forwards the call unchanged. fill_local_playback_tables
 * stamps the table header with local_playback_r::k_uid, points every slot at its binder and
 * returns the header. register_local_playback then passes that header to class_registry_register.
 * Registration runs from the namespace constant's initialiser and again from module_init_utility.
 */
#include "bas/class_record.h"
#include "utility/local_playback.h"
#include "utility/local_playback_player.h"
#include "utility/registrations.h"

namespace {

template <class T>
struct _bio_binder_local_playback_ {
    static int init(void* obj, const char* path, uint32_t* version, uint32_t* subversion,
                    uint64_t* duration, uint32_t* video_format, uint32_t* video_width,
                    uint32_t* video_height, uint32_t* video_frame_rate, uint32_t* audio_format,
                    uint32_t* audio_channels, uint32_t* audio_sample_rate, char* name, char* serial,
                    _PLAYBACK_MODE mode) {
        // The cast takes obj to be a T; the only table filled with these binders is the one for
        // local_playback_t.
        return static_cast<T*>(obj)->init(path, version, subversion, duration, video_format,
                                          video_width, video_height, video_frame_rate, audio_format,
                                          audio_channels, audio_sample_rate, name, serial, mode);
    }
    static bool get_one_frame(void* obj, playback_frame_info_* frame) {
        return static_cast<T*>(obj)->get_one_frame(frame);
    }
    static void set_recv(void* obj, callback_m* receiver) {
        static_cast<T*>(obj)->set_recv(receiver);
    }
    static bool start(void* obj) { return static_cast<T*>(obj)->start(); }
    static bool stop(void* obj) { return static_cast<T*>(obj)->stop(); }
    static bool pause(void* obj) { return static_cast<T*>(obj)->pause(); }
    static bool resume(void* obj) { return static_cast<T*>(obj)->resume(); }
    static _PLAY_RATE get_rate(void* obj) { return static_cast<T*>(obj)->get_rate(); }
    static void set_rate(void* obj, _PLAY_RATE rate) { static_cast<T*>(obj)->set_rate(rate); }
    static double get_position(void* obj) { return static_cast<T*>(obj)->get_position(); }
    static void set_position(void* obj, double percent) {
        static_cast<T*>(obj)->set_position(percent);
    }
    static void step_frame(void* obj, _DIRECTION direction) {
        static_cast<T*>(obj)->step_frame(direction);
    }
    static int uninit(void* obj) { return static_cast<T*>(obj)->uninit(); }
};

// Global record: the header returned below points into it, so it lives as long as the program.
class_record_t<local_playback_vtbl_t> g_local_playback_record;

vtbl_m* fill_local_playback_tables() {
    using binder = _bio_binder_local_playback_<local_playback_t>;
    local_playback_vtbl_t& t = g_local_playback_record.intf;
    vtbl_header_init(t.hdr, local_playback_r::k_uid);
    t.init = &binder::init;
    t.get_one_frame = &binder::get_one_frame;
    t.set_recv = &binder::set_recv;
    t.start = &binder::start;
    t.stop = &binder::stop;
    t.pause = &binder::pause;
    t.resume = &binder::resume;
    t.get_rate = &binder::get_rate;
    t.set_rate = &binder::set_rate;
    t.get_position = &binder::get_position;
    t.set_position = &binder::set_position;
    t.step_frame = &binder::step_frame;
    t.uninit = &binder::uninit;
    // Runs after every interface slot is set, completing the record for local_playback_t.
    fill_object_table<local_playback_t>(g_local_playback_record);
    return &g_local_playback_record.intf.hdr;
}

}  // namespace

void register_local_playback() {
    // Filled once: clients may already be calling through the tables.
    static vtbl_m* first = fill_local_playback_tables();
    // Each call registers the same header, because only the first call runs
    // fill_local_playback_tables.
    class_registry_register(first);
}

namespace {
// Runs register_local_playback during static initialisation. A later call from module_init_utility
// finds the table already filled and does not refill it.
const int g_local_playback_registered = _autorun_help_get_result_(&register_local_playback);
}
