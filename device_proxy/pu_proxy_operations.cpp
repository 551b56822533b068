// The operations through which the call interface creates commands: each
// creates one command and queues it (or links it to its shared stream) on the
// session strand, and returns at once.

#include "bas/bio_base.h"
#include "device_proxy/alarm_commands.h"
#include "device_proxy/playback_command.h"
#include "device_proxy/ptz_command.h"
#include "device_proxy/pu_proxy.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/record_query_command.h"
#include "device_proxy/talk_command.h"

real_time_video_command_t* pu_proxy_t::open_real_time_video(
    const PROTO_OPEN_RTV_REQ_& request, const bas::callback<void(PROTO_OPEN_RTV_RESP_, int)>& open,
    const bas::callback<void(PROTO_FRAME_DATA_*, int)>& frames) {
    // The link step on the strand takes this creation reference; it gives it up when the viewer is
    // refused on a closed session or unlinked at close.
    auto* viewer = mem_create_object<real_time_video_command_t>(request, open, frames);
    // The creation reference goes to the link; the caller gets one more.
    viewer->retain();
    // The request is passed along so the link can find or create the master of the same key, which
    // is the one command that asks the device.
    post_call(&pu_proxy_t::i_link_rtv_command, retained<real_time_video_command_t*>(viewer),
              request);
    return viewer;
}

real_time_audio_command_t* pu_proxy_t::open_real_time_audio(
    const PROTO_OPEN_RTA_REQ_& request, const bas::callback<void(PROTO_OPEN_RTA_RESP_, int)>& open,
    const bas::callback<void(PROTO_FRAME_DATA_*, int)>& frames) {
    // Same reference split as video: the creation reference goes to the link and the extra retain
    // to the caller.
    auto* viewer = mem_create_object<real_time_audio_command_t>(request, open, frames);
    viewer->retain();
    // Unlike video, linking also answers the open: a joining listener gets its answer from a
    // master that already has one.
    post_call(&pu_proxy_t::i_link_rta_command, retained<real_time_audio_command_t*>(viewer),
              request);
    return viewer;
}

talk_command_t* pu_proxy_t::open_talk(const PROTO_TALK_REQ_& request,
                                      const bas::callback<void(int)>& open) {
    // No extra retain, since i_add_command takes the working list's own reference, which it
    // releases once the command has finished.
    auto* talk = mem_create_object<talk_command_t>(request, open);
    // Its creation reference is the caller's.
    post_add_command(talk);
    return talk;
}

void pu_proxy_t::ptz_control(const PROTO_PTZ_REQ_& request, const bas::callback<void(int)>& done) {
    // The returned pointer is not kept here, so these one-shot commands are reached only through
    // the working list and their callbacks.
    post_add_command(mem_create_object<ptz_command_t>(request, done));
}

void pu_proxy_t::get_area_info(const bas::callback<void(PROTO_AREA_INFO_RESP_, int)>& answer) {
    post_add_command(mem_create_object<get_area_info_command_t>(answer));
}

void pu_proxy_t::set_alarm(unsigned int area_id, const char* expand,
                           const bas::callback<void(int)>& done) {
    post_add_command(mem_create_object<set_alarm_command_t>(area_id, expand, done));
}

void pu_proxy_t::reset_alarm(unsigned int area_id, const char* expand,
                             const bas::callback<void(int)>& done) {
    post_add_command(mem_create_object<reset_alarm_command_t>(area_id, expand, done));
}

void pu_proxy_t::remote_record_query(
    const PROTO_PLAYBACK_QUERY_REQ_& request,
    const bas::callback<void(PROTO_PLAYBACK_QUERY_RESP_, int)>& answer) {
    post_add_command(mem_create_object<record_query_commant_t>(request, answer));
}

playback_command_t* pu_proxy_t::open_remote_playback(
    const PROTO_PLAYBACK_REQ_& request, const bas::callback<void(PROTO_PLAYBACK_RESP_, int)>& open,
    const bas::callback<void(bool, PROTO_FRAME_DATA_*, int)>& frames) {
    // Same as talk: the caller keeps the creation reference, and on a closed session i_add_command
    // fails the command with k_err_command_closed instead of listing it.
    auto* playback = mem_create_object<playback_command_t>(request, open, frames);
    post_add_command(playback);
    return playback;
}
