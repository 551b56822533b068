/*
 * Pairs each registered identifier with a function table and a class whose methods return 0, null
 * or nothing. Callers that reach these objects therefore see success and no effect. The tables'
 * parameter lists must agree with the binders in register_codec.cpp, which adapt each entry to the
 * class method of the same name.
 */
#pragma once
// Classes of the codec area whose operations do nothing: the platform's own
// audio and video paths replaced them, but their identifiers stay registered
// for callers that look them up.

#include "bas/bio_base.h"
#include "bas/callback_m.h"
#include "bas/object_ref.h"

struct video_player_vtbl_t {
    vtbl_m hdr;
    int (*init)(void* obj);
    int (*uninit)(void* obj);
    void (*start)(void* obj);
    void (*stop)(void* obj);
    void (*insert_frame)(void* obj, const char* data, int length);
    int (*get_buffer_size)(void* obj);
    void (*set_wnd)(void* obj, void* window);
    void (*set_image_param)(void* obj, int a, int b, int c);
};

struct audio_collector_vtbl_t {
    vtbl_m hdr;
    // Has no object parameter, since the binder forwards it to the static T::instance.
    void* (*instance)();
    int (*init)(void* obj, int a, int b, int c, int d, int e);
    int (*uninit)(void* obj);
    int (*set_audio_data_cb)(void* obj, callback_m* cb);
    void (*reset_audio_data_cb)(void* obj, int a);
    int (*start)(void* obj);
    int (*stop)(void* obj);
};

struct audio_player_vtbl_t {
    vtbl_m hdr;
    int (*init)(void* obj, void* a, int b, int c, int d, int e);
    void (*start)(void* obj);
    void (*stop)(void* obj);
    void (*insert_frame)(void* obj, const char* data, int length);
};

// Written into the table headers at registration, which is where lookups find them.
inline constexpr const char* k_uid_video_player = "uid.impl.codec.video_player";
inline constexpr const char* k_uid_audio_collector = "uid.impl.codec.audio_collector";
inline constexpr const char* k_uid_audio_player = "uid.impl.codec.audio_player";

class video_player_t : public bio_base_t<video_player_t> {
public:
    int init() { return 0; }
    int uninit() { return 0; }
    void start() {}
    void stop() {}
    void insert_frame(const char*, int) {}
    // Reports an empty buffer.
    int get_buffer_size() { return 0; }
    void set_wnd(void*) {}
    void set_image_param(int, int, int) {}
};

class audio_collector_t : public bio_base_t<audio_collector_t> {
public:
    // Callers asking for the shared instance get null.
    static void* instance() { return nullptr; }
    int init(int, int, int, int, int) { return 0; }
    int uninit() { return 0; }
    int set_audio_data_cb(callback_m*) { return 0; }
    void reset_audio_data_cb(int) {}
    int start() { return 0; }
    int stop() { return 0; }
};

class audio_player_t : public bio_base_t<audio_player_t> {
public:
    int init(void*, int, int, int, int) { return 0; }
    void start() {}
    void stop() {}
    void insert_frame(const char*, int) {}
};
