/*
 * Each handle kind gets the same three calls over the handle table of its object type R. New adds
 * the object and turns the number the table returns into the handle's pointer type; hold and take
 * turn the handle back into that number and look it up in that table. The handle is never an
 * address, so nothing may dereference it; it only round-trips through uintptr_t.
 */
#include "sdk/media_handles.h"

#include "sdk/handle_table.h"

namespace {

// H is given explicitly and R is deduced from the argument, so each wrapper names only its handle
// type, while R picks the table the object goes into.
template <class H, class R>
H make(const R& obj) {
    return reinterpret_cast<H>(handle_table<R>().add(obj));
}

template <class R, class H>
retained<R> hold(H handle) {
    return handle_table<R>().hold(reinterpret_cast<uintptr_t>(handle));
}

template <class R, class H>
retained<R> take(H handle) {
    return handle_table<R>().take(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

sdk_yuv_handle yuv_handle_new(const yuv_r& picture) {
    return make<sdk_yuv_handle>(picture);
}
retained<yuv_r> yuv_handle_hold(sdk_yuv_handle handle) {
    return hold<yuv_r>(handle);
}
retained<yuv_r> yuv_handle_take(sdk_yuv_handle handle) {
    return take<yuv_r>(handle);
}

sdk_bitmap_handle bitmap_handle_new(const bitmap_r& bitmap) {
    return make<sdk_bitmap_handle>(bitmap);
}
retained<bitmap_r> bitmap_handle_hold(sdk_bitmap_handle handle) {
    return hold<bitmap_r>(handle);
}
retained<bitmap_r> bitmap_handle_take(sdk_bitmap_handle handle) {
    return take<bitmap_r>(handle);
}

sdk_audio_codec_handle audio_codec_handle_new(const codec_audio_r& codec) {
    return make<sdk_audio_codec_handle>(codec);
}
retained<codec_audio_r> audio_codec_handle_hold(sdk_audio_codec_handle handle) {
    return hold<codec_audio_r>(handle);
}
retained<codec_audio_r> audio_codec_handle_take(sdk_audio_codec_handle handle) {
    return take<codec_audio_r>(handle);
}

sdk_local_record_handle local_record_handle_new(const local_record_r& recorder) {
    return make<sdk_local_record_handle>(recorder);
}
retained<local_record_r> local_record_handle_hold(sdk_local_record_handle handle) {
    return hold<local_record_r>(handle);
}
retained<local_record_r> local_record_handle_take(sdk_local_record_handle handle) {
    return take<local_record_r>(handle);
}
