// Written by tests/app/support/gen_sdk_double.py: each call records itself,
// then answers through the test's hook, a scripted code or its default.

#include "tests/app/support/sdk_double.h"
#include "tests/app/support/sdk_double_defaults.h"

using qv::test::arg_text;

// Records host, port, user and the address of exists, so a test reads the user name as
// last(...)->args[2]; a scripted code returns before the default runs and leaves *exists as the
// caller set it.
int sdk_account_user_exists(const char* host, uint16_t port, const char* user, bool* exists) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_account_user_exists",
             {arg_text(host), arg_text(port), arg_text(user), arg_text(exists)});
    d.before_answer("sdk_account_user_exists");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_account_user_exists))
        return hook(host, port, user, exists);
    if (auto code = d.scripted("sdk_account_user_exists")) return *code;
    return qv::test::defaults::sdk_account_user_exists(host, port, user, exists);
}

// Every argument is recorded as text in call order, host first; with no hook and no scripted code
// the call goes to defaults::generic with all five arguments.
int sdk_account_register_by_email(const char* host, uint16_t port, const char* user,
                                  const char* password, const char* email) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_account_register_by_email",
             {arg_text(host), arg_text(port), arg_text(user), arg_text(password), arg_text(email)});
    d.before_answer("sdk_account_register_by_email");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_account_register_by_email))
        return hook(host, port, user, password, email);
    if (auto code = d.scripted("sdk_account_register_by_email")) return *code;
    return qv::test::defaults::generic(host, port, user, password, email);
}

// The call is recorded before the scripted delay, so a test waiting with wait_for_call sees this
// request while the caller still sleeps in before_answer, and can act on the screen meanwhile.
int sdk_account_request_mobile_captcha(const char* host, uint16_t port, const char* user,
                                       const char* mobile) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_account_request_mobile_captcha",
             {arg_text(host), arg_text(port), arg_text(user), arg_text(mobile)});
    d.before_answer("sdk_account_request_mobile_captcha");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_account_request_mobile_captcha))
        return hook(host, port, user, mobile);
    if (auto code = d.scripted("sdk_account_request_mobile_captcha")) return *code;
    return qv::test::defaults::generic(host, port, user, mobile);
}

// The hook is copied out under the double's lock and run after that lock is released, on the
// thread that made the call, so a hook may itself call other sdk_* functions.
int sdk_account_reset_password_by_email(const char* host, uint16_t port, const char* user,
                                        const char* email) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_account_reset_password_by_email",
             {arg_text(host), arg_text(port), arg_text(user), arg_text(email)});
    d.before_answer("sdk_account_reset_password_by_email");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_account_reset_password_by_email))
        return hook(host, port, user, email);
    if (auto code = d.scripted("sdk_account_reset_password_by_email")) return *code;
    return qv::test::defaults::generic(host, port, user, email);
}

// Six arguments are recorded in call order, so the mobile number is args[4] and the captcha
// args[5]; when a test sets both a hook and a scripted code, the hook answers.
int sdk_account_reset_password_by_mobile(const char* host, uint16_t port, const char* user,
                                         const char* new_password, const char* mobile,
                                         const char* captcha) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_account_reset_password_by_mobile",
             {arg_text(host), arg_text(port), arg_text(user), arg_text(new_password),
              arg_text(mobile), arg_text(captcha)});
    d.before_answer("sdk_account_reset_password_by_mobile");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_account_reset_password_by_mobile))
        return hook(host, port, user, new_password, mobile, captcha);
    if (auto code = d.scripted("sdk_account_reset_password_by_mobile")) return *code;
    return qv::test::defaults::generic(host, port, user, new_password, mobile, captcha);
}

// Unlike the email variant, the mobile number follows the port here, so it is args[2] of the
// record and the nickname args[3].
int sdk_account_register_by_mobile(const char* host, uint16_t port, const char* mobile,
                                   const char* nickname, const char* password,
                                   const char* captcha) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_account_register_by_mobile",
             {arg_text(host), arg_text(port), arg_text(mobile), arg_text(nickname),
              arg_text(password), arg_text(captcha)});
    d.before_answer("sdk_account_register_by_mobile");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_account_register_by_mobile))
        return hook(host, port, mobile, nickname, password, captcha);
    if (auto code = d.scripted("sdk_account_register_by_mobile")) return *code;
    return qv::test::defaults::generic(host, port, mobile, nickname, password, captcha);
}

// out is recorded only as an address and auth_type as a number; a scripted code returns without
// writing *out, so the caller keeps whatever handle it held before.
int sdk_device_login_lan(const char* host, uint16_t port, const char* sn, const char* user,
                         const char* password, AUTH_TYPE_ auth_type, sdk_device_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_login_lan", {arg_text(host), arg_text(port), arg_text(sn), arg_text(user),
                                      arg_text(password), arg_text(auth_type), arg_text(out)});
    d.before_answer("sdk_device_login_lan");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_login_lan))
        return hook(host, port, sn, user, password, auth_type, out);
    if (auto code = d.scripted("sdk_device_login_lan")) return *code;
    return qv::test::defaults::generic(host, port, sn, user, password, auth_type, out);
}

// param is recorded only by address; a hook receives the node handle, which SdkDouble::node maps
// back to the scripted TreeNode when the handle is one of its nodes.
int sdk_device_login_node(sdk_node_handle node, const _DEVICE_CONNECT_PARAM* param,
                          sdk_device_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_login_node", {arg_text(node), arg_text(param), arg_text(out)});
    d.before_answer("sdk_device_login_node");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_login_node))
        return hook(node, param, out);
    if (auto code = d.scripted("sdk_device_login_node")) return *code;
    return qv::test::defaults::generic(node, param, out);
}

// auth_type, policy and path_mask go through the numeric overload of arg_text; statistics_url and
// account_name are recorded as text, or "(null)" when null.
int sdk_device_login_node_ex(sdk_node_handle node, sdk_device_handle* out, AUTH_TYPE_ auth_type,
                             int policy, int path_mask, const char* statistics_url,
                             const char* account_name) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_login_node_ex",
             {arg_text(node), arg_text(out), arg_text(auth_type), arg_text(policy),
              arg_text(path_mask), arg_text(statistics_url), arg_text(account_name)});
    d.before_answer("sdk_device_login_node_ex");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_login_node_ex))
        return hook(node, out, auth_type, policy, path_mask, statistics_url, account_name);
    if (auto code = d.scripted("sdk_device_login_node_ex")) return *code;
    return qv::test::defaults::generic(node, out, auth_type, policy, path_mask, statistics_url,
                                       account_name);
}

// A test counts logouts with count("sdk_device_logout") and can compare the recorded handle with
// one a login hook handed out.
int sdk_device_logout(sdk_device_handle device) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_logout", {arg_text(device)});
    d.before_answer("sdk_device_logout");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_logout)) return hook(device);
    if (auto code = d.scripted("sdk_device_logout")) return *code;
    return qv::test::defaults::generic(device);
}

// Answered by a default of its own, not defaults::generic; a scripted code skips it and returns
// with *info as the caller left it.
int sdk_device_get_info(sdk_device_handle device, _DEVICE_INFO* info) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_get_info", {arg_text(device), arg_text(info)});
    d.before_answer("sdk_device_get_info");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_get_info)) return hook(device, info);
    if (auto code = d.scripted("sdk_device_get_info")) return *code;
    return qv::test::defaults::sdk_device_get_info(device, info);
}

// Same route as the other calls: record, delay, hook, scripted code, then a per-call default that
// writes through out.
int sdk_device_get_connect_type(sdk_device_handle device, unsigned* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_get_connect_type", {arg_text(device), arg_text(out)});
    d.before_answer("sdk_device_get_connect_type");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_get_connect_type))
        return hook(device, out);
    if (auto code = d.scripted("sdk_device_get_connect_type")) return *code;
    return qv::test::defaults::sdk_device_get_connect_type(device, out);
}

// Each move is recorded with channel, direction and speed as numbers, so
// last("sdk_device_ptz_control") shows the most recent move.
int sdk_device_ptz_control(sdk_device_handle device, int channel, int direction, int speed) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_ptz_control",
             {arg_text(device), arg_text(channel), arg_text(direction), arg_text(speed)});
    d.before_answer("sdk_device_ptz_control");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_ptz_control))
        return hook(device, channel, direction, speed);
    if (auto code = d.scripted("sdk_device_ptz_control")) return *code;
    return qv::test::defaults::generic(device, channel, direction, speed);
}

// A scripted code only returns and never writes *armed; a test that needs a particular state sets
// the hook and writes it there.
int sdk_device_get_area_info(sdk_device_handle device, bool* armed) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_get_area_info", {arg_text(device), arg_text(armed)});
    d.before_answer("sdk_device_get_area_info");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_get_area_info))
        return hook(device, armed);
    if (auto code = d.scripted("sdk_device_get_area_info")) return *code;
    return qv::test::defaults::sdk_device_get_area_info(device, armed);
}

// area_id is recorded as a number and expand as text, or "(null)" when the caller passes none.
int sdk_device_arm(sdk_device_handle device, unsigned area_id, const char* expand) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_arm", {arg_text(device), arg_text(area_id), arg_text(expand)});
    d.before_answer("sdk_device_arm");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_arm))
        return hook(device, area_id, expand);
    if (auto code = d.scripted("sdk_device_arm")) return *code;
    return qv::test::defaults::generic(device, area_id, expand);
}

// Records and answers exactly as sdk_device_arm does, falling through to defaults::generic.
int sdk_device_disarm(sdk_device_handle device, unsigned area_id, const char* expand) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_device_disarm", {arg_text(device), arg_text(area_id), arg_text(expand)});
    d.before_answer("sdk_device_disarm");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_device_disarm))
        return hook(device, area_id, expand);
    if (auto code = d.scripted("sdk_device_disarm")) return *code;
    return qv::test::defaults::generic(device, area_id, expand);
}

// With no hook or scripted code, defaults::generic receives param and out; a hook can write a
// handle of its own choosing into *out.
int sdk_local_record_open(const _LOCAL_RECORD_PARAM* param, sdk_local_record_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_record_open", {arg_text(param), arg_text(out)});
    d.before_answer("sdk_local_record_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_record_open)) return hook(param, out);
    if (auto code = d.scripted("sdk_local_record_open")) return *code;
    return qv::test::defaults::generic(param, out);
}

// frame and seconds are recorded as addresses only, so the record holds none of the written
// payload; a hook receives the frame itself and can inspect it.
int sdk_local_record_write(sdk_local_record_handle recorder, const _FRAME_DATA* frame,
                           unsigned* seconds) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_record_write", {arg_text(recorder), arg_text(frame), arg_text(seconds)});
    d.before_answer("sdk_local_record_write");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_record_write))
        return hook(recorder, frame, seconds);
    if (auto code = d.scripted("sdk_local_record_write")) return *code;
    return qv::test::defaults::generic(recorder, frame, seconds);
}

// Closing is recorded with the recorder's address, which a test can match against the handle its
// open hook returned.
int sdk_local_record_close(sdk_local_record_handle recorder) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_record_close", {arg_text(recorder)});
    d.before_answer("sdk_local_record_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_record_close)) return hook(recorder);
    if (auto code = d.scripted("sdk_local_record_close")) return *code;
    return qv::test::defaults::generic(recorder);
}

// record is a non-const pointer recorded by address, and mode goes in as a number through the enum
// overload.
int sdk_local_playback_open(_LOCAL_RECORD_PARAM* record, sdk_local_playback_handle* out,
                            _PLAYBACK_MODE mode) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_open", {arg_text(record), arg_text(out), arg_text(mode)});
    d.before_answer("sdk_local_playback_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_open))
        return hook(record, out, mode);
    if (auto code = d.scripted("sdk_local_playback_open")) return *code;
    return qv::test::defaults::generic(record, out, mode);
}

// The receiver and its user pointer go to a default of their own; a hook or scripted code answers
// instead of that default.
int sdk_local_playback_set_receiver(sdk_local_playback_handle player, sdk_local_frame_callback fn,
                                    void* user) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_set_receiver", {arg_text(player), arg_text(fn), arg_text(user)});
    d.before_answer("sdk_local_playback_set_receiver");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_set_receiver))
        return hook(player, fn, user);
    if (auto code = d.scripted("sdk_local_playback_set_receiver")) return *code;
    return qv::test::defaults::sdk_local_playback_set_receiver(player, fn, user);
}

// Every argument-only call like this one records the handle by address and, without a hook or
// scripted code, returns whatever defaults::generic gives.
int sdk_local_playback_start(sdk_local_playback_handle player) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_start", {arg_text(player)});
    d.before_answer("sdk_local_playback_start");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_start)) return hook(player);
    if (auto code = d.scripted("sdk_local_playback_start")) return *code;
    return qv::test::defaults::generic(player);
}

// A scripted failure here returns its code straight to the screen; the call is recorded either
// way.
int sdk_local_playback_stop(sdk_local_playback_handle player) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_stop", {arg_text(player)});
    d.before_answer("sdk_local_playback_stop");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_stop)) return hook(player);
    if (auto code = d.scripted("sdk_local_playback_stop")) return *code;
    return qv::test::defaults::generic(player);
}

// Pause is recorded with its handle before any delay, so a test can wait for it even when
// set_delay holds the caller.
int sdk_local_playback_pause(sdk_local_playback_handle player) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_pause", {arg_text(player)});
    d.before_answer("sdk_local_playback_pause");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_pause)) return hook(player);
    if (auto code = d.scripted("sdk_local_playback_pause")) return *code;
    return qv::test::defaults::generic(player);
}

// Resume follows the same fall-through as pause: hook first, then scripted code, then
// defaults::generic.
int sdk_local_playback_resume(sdk_local_playback_handle player) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_resume", {arg_text(player)});
    d.before_answer("sdk_local_playback_resume");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_resume)) return hook(player);
    if (auto code = d.scripted("sdk_local_playback_resume")) return *code;
    return qv::test::defaults::generic(player);
}

// Unlike the other local playback calls, closing has its own default rather than
// defaults::generic.
int sdk_local_playback_close(sdk_local_playback_handle player) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_local_playback_close", {arg_text(player)});
    d.before_answer("sdk_local_playback_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_local_playback_close)) return hook(player);
    if (auto code = d.scripted("sdk_local_playback_close")) return *code;
    return qv::test::defaults::sdk_local_playback_close(player);
}

// param is recorded by address; the search handle comes from the default of its own unless a hook
// or scripted code answers first.
int sdk_lan_search_open(const _LAN_DEVICE_SEARCH_PARAM* param, sdk_lan_search_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_lan_search_open", {arg_text(param), arg_text(out)});
    d.before_answer("sdk_lan_search_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_lan_search_open)) return hook(param, out);
    if (auto code = d.scripted("sdk_lan_search_open")) return *code;
    return qv::test::defaults::sdk_lan_search_open(param, out);
}

// Starting a search records only the handle and falls through to defaults::generic.
int sdk_lan_search_start(sdk_lan_search_handle search) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_lan_search_start", {arg_text(search)});
    d.before_answer("sdk_lan_search_start");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_lan_search_start)) return hook(search);
    if (auto code = d.scripted("sdk_lan_search_start")) return *code;
    return qv::test::defaults::generic(search);
}

// Closing a search has its own default; a scripted code returns before it runs.
int sdk_lan_search_close(sdk_lan_search_handle search) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_lan_search_close", {arg_text(search)});
    d.before_answer("sdk_lan_search_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_lan_search_close)) return hook(search);
    if (auto code = d.scripted("sdk_lan_search_close")) return *code;
    return qv::test::defaults::sdk_lan_search_close(search);
}

// codec is recorded as a number; the decoder handle written through out comes from
// defaults::generic when nothing else answers.
int sdk_video_decoder_open(int codec, sdk_decoder_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_decoder_open", {arg_text(codec), arg_text(out)});
    d.before_answer("sdk_video_decoder_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_decoder_open)) return hook(codec, out);
    if (auto code = d.scripted("sdk_video_decoder_open")) return *code;
    return qv::test::defaults::generic(codec, out);
}

// data is recorded as an address and length as a number, so the record never copies the encoded
// bytes; the decoder's own default writes the picture handle.
int sdk_video_decoder_decode(sdk_decoder_handle decoder, const void* data, int length,
                             sdk_yuv_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_decoder_decode",
             {arg_text(decoder), arg_text(data), arg_text(length), arg_text(out)});
    d.before_answer("sdk_video_decoder_decode");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_decoder_decode))
        return hook(decoder, data, length, out);
    if (auto code = d.scripted("sdk_video_decoder_decode")) return *code;
    return qv::test::defaults::sdk_video_decoder_decode(decoder, data, length, out);
}

// Closing the decoder records the handle and falls through to defaults::generic.
int sdk_video_decoder_close(sdk_decoder_handle decoder) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_decoder_close", {arg_text(decoder)});
    d.before_answer("sdk_video_decoder_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_decoder_close)) return hook(decoder);
    if (auto code = d.scripted("sdk_video_decoder_close")) return *code;
    return qv::test::defaults::generic(decoder);
}

// The planes are filled by a default of their own; a scripted code leaves *out as the caller set
// it.
int sdk_yuv_get_planes(sdk_yuv_handle picture, YUV_PICTURE* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_yuv_get_planes", {arg_text(picture), arg_text(out)});
    d.before_answer("sdk_yuv_get_planes");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_yuv_get_planes)) return hook(picture, out);
    if (auto code = d.scripted("sdk_yuv_get_planes")) return *code;
    return qv::test::defaults::sdk_yuv_get_planes(picture, out);
}

// Releasing a picture records its handle, so a test can compare count("sdk_yuv_release") with the
// number of decodes.
int sdk_yuv_release(sdk_yuv_handle picture) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_yuv_release", {arg_text(picture)});
    d.before_answer("sdk_yuv_release");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_yuv_release)) return hook(picture);
    if (auto code = d.scripted("sdk_yuv_release")) return *code;
    return qv::test::defaults::generic(picture);
}

// format is recorded as a number through the enum overload; the bitmap handle comes from a default
// of its own.
int sdk_yuv_to_bitmap(sdk_yuv_handle picture, EBitmapFormat format, sdk_bitmap_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_yuv_to_bitmap", {arg_text(picture), arg_text(format), arg_text(out)});
    d.before_answer("sdk_yuv_to_bitmap");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_yuv_to_bitmap))
        return hook(picture, format, out);
    if (auto code = d.scripted("sdk_yuv_to_bitmap")) return *code;
    return qv::test::defaults::sdk_yuv_to_bitmap(picture, format, out);
}

// size and out are both recorded by address; the bitmap's bytes and size come from a default of
// its own.
int sdk_bitmap_get_data(sdk_bitmap_handle bitmap, unsigned* size, void** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_bitmap_get_data", {arg_text(bitmap), arg_text(size), arg_text(out)});
    d.before_answer("sdk_bitmap_get_data");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_bitmap_get_data))
        return hook(bitmap, size, out);
    if (auto code = d.scripted("sdk_bitmap_get_data")) return *code;
    return qv::test::defaults::sdk_bitmap_get_data(bitmap, size, out);
}

// The header pointer is written by a default of its own unless a hook or scripted code answers
// first.
int sdk_bitmap_get_info_header(sdk_bitmap_handle bitmap, void** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_bitmap_get_info_header", {arg_text(bitmap), arg_text(out)});
    d.before_answer("sdk_bitmap_get_info_header");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_bitmap_get_info_header))
        return hook(bitmap, out);
    if (auto code = d.scripted("sdk_bitmap_get_info_header")) return *code;
    return qv::test::defaults::sdk_bitmap_get_info_header(bitmap, out);
}

// type is recorded as a number; without a hook or scripted code the handle comes from
// defaults::generic.
int sdk_audio_codec_open(int type, sdk_audio_codec_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_codec_open", {arg_text(type), arg_text(out)});
    d.before_answer("sdk_audio_codec_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_codec_open)) return hook(type, out);
    if (auto code = d.scripted("sdk_audio_codec_open")) return *code;
    return qv::test::defaults::generic(type, out);
}

// frame is cast to const void* so its bytes are recorded as an address instead of being read as a
// C string, which encoded audio need not be.
int sdk_audio_codec_decode(sdk_audio_codec_handle codec, void* out, int* out_length,
                           const char* frame, int length, int sample_rate) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_codec_decode",
             {arg_text(codec), arg_text(out), arg_text(out_length),
              arg_text(static_cast<const void*>(frame)), arg_text(length), arg_text(sample_rate)});
    d.before_answer("sdk_audio_codec_decode");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_codec_decode))
        return hook(codec, out, out_length, frame, length, sample_rate);
    if (auto code = d.scripted("sdk_audio_codec_decode")) return *code;
    return qv::test::defaults::sdk_audio_codec_decode(codec, out, out_length, frame, length,
                                                      sample_rate);
}

// pcm is cast to const void* for the same reason as frame in decoding: raw samples are recorded by
// address, never read as text.
int sdk_audio_codec_encode(sdk_audio_codec_handle codec, void* out, int* out_length,
                           const char* pcm, int length, int sample_rate) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_codec_encode",
             {arg_text(codec), arg_text(out), arg_text(out_length),
              arg_text(static_cast<const void*>(pcm)), arg_text(length), arg_text(sample_rate)});
    d.before_answer("sdk_audio_codec_encode");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_codec_encode))
        return hook(codec, out, out_length, pcm, length, sample_rate);
    if (auto code = d.scripted("sdk_audio_codec_encode")) return *code;
    return qv::test::defaults::sdk_audio_codec_encode(codec, out, out_length, pcm, length,
                                                      sample_rate);
}

// sn and password are recorded as text and new_id by address; the new id comes from a default of
// its own.
int sdk_server_bind_device(sdk_server_handle server, const char* sn, const char* password,
                           int* new_id) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_bind_device",
             {arg_text(server), arg_text(sn), arg_text(password), arg_text(new_id)});
    d.before_answer("sdk_server_bind_device");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_bind_device))
        return hook(server, sn, password, new_id);
    if (auto code = d.scripted("sdk_server_bind_device")) return *code;
    return qv::test::defaults::sdk_server_bind_device(server, sn, password, new_id);
}

// device_id is recorded as a number, so a test can check which device was unbound through
// last(...)->args[1].
int sdk_server_unbind_device(sdk_server_handle server, int device_id) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_unbind_device", {arg_text(server), arg_text(device_id)});
    d.before_answer("sdk_server_unbind_device");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_unbind_device))
        return hook(server, device_id);
    if (auto code = d.scripted("sdk_server_unbind_device")) return *code;
    return qv::test::defaults::generic(server, device_id);
}

// The new name is recorded as text at args[2], or "(null)" when the caller passes none.
int sdk_server_rename_device(sdk_server_handle server, int device_id, const char* name) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_rename_device", {arg_text(server), arg_text(device_id), arg_text(name)});
    d.before_answer("sdk_server_rename_device");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_rename_device))
        return hook(server, device_id, name);
    if (auto code = d.scripted("sdk_server_rename_device")) return *code;
    return qv::test::defaults::generic(server, device_id, name);
}

// param is recorded only by address, so the token itself does not appear in the record.
int sdk_server_save_token(sdk_server_handle server, const _SAVE_TOKEN_PARAM* param) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_save_token", {arg_text(server), arg_text(param)});
    d.before_answer("sdk_server_save_token");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_save_token)) return hook(server, param);
    if (auto code = d.scripted("sdk_server_save_token")) return *code;
    return qv::test::defaults::generic(server, param);
}

// start_time and end_time are recorded as text and page as a number; defaults::generic answers
// when nothing else does.
int sdk_server_get_alarm_history(sdk_server_handle server, const char* start_time,
                                 const char* end_time, int page) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_alarm_history",
             {arg_text(server), arg_text(start_time), arg_text(end_time), arg_text(page)});
    d.before_answer("sdk_server_get_alarm_history");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_alarm_history))
        return hook(server, start_time, end_time, page);
    if (auto code = d.scripted("sdk_server_get_alarm_history")) return *code;
    return qv::test::defaults::generic(server, start_time, end_time, page);
}

// The count written through *count comes from a default of its own; a scripted code returns
// without writing it.
int sdk_server_get_alarm_count(sdk_server_handle server, int* count) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_alarm_count", {arg_text(server), arg_text(count)});
    d.before_answer("sdk_server_get_alarm_count");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_alarm_count))
        return hook(server, count);
    if (auto code = d.scripted("sdk_server_get_alarm_count")) return *code;
    return qv::test::defaults::sdk_server_get_alarm_count(server, count);
}

// index is recorded as a number; the alarm record is written by a default of its own.
int sdk_server_get_alarm_at(sdk_server_handle server, int index, _AlarmHistoryInfo* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_alarm_at", {arg_text(server), arg_text(index), arg_text(out)});
    d.before_answer("sdk_server_get_alarm_at");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_alarm_at))
        return hook(server, index, out);
    if (auto code = d.scripted("sdk_server_get_alarm_at")) return *code;
    return qv::test::defaults::sdk_server_get_alarm_at(server, index, out);
}

// Like the total count, the unread count is written by its own default and left untouched by a
// scripted code.
int sdk_server_get_unread_alarm_count(sdk_server_handle server, int* count) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_unread_alarm_count", {arg_text(server), arg_text(count)});
    d.before_answer("sdk_server_get_unread_alarm_count");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_unread_alarm_count))
        return hook(server, count);
    if (auto code = d.scripted("sdk_server_get_unread_alarm_count")) return *code;
    return qv::test::defaults::sdk_server_get_unread_alarm_count(server, count);
}

// Marking every alarm read records only the server handle and falls through to defaults::generic.
int sdk_server_mark_all_alarms_read(sdk_server_handle server) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_mark_all_alarms_read", {arg_text(server)});
    d.before_answer("sdk_server_mark_all_alarms_read");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_mark_all_alarms_read))
        return hook(server);
    if (auto code = d.scripted("sdk_server_mark_all_alarms_read")) return *code;
    return qv::test::defaults::generic(server);
}

// alarm_id is recorded as text, so a test can check which alarm the screen marked.
int sdk_server_mark_alarm_read(sdk_server_handle server, const char* alarm_id) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_mark_alarm_read", {arg_text(server), arg_text(alarm_id)});
    d.before_answer("sdk_server_mark_alarm_read");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_mark_alarm_read))
        return hook(server, alarm_id);
    if (auto code = d.scripted("sdk_server_mark_alarm_read")) return *code;
    return qv::test::defaults::generic(server, alarm_id);
}

// operation and body are recorded as text and reply and length by address; the reply is written by
// a default of its own.
int sdk_server_common_command(sdk_server_handle server, const char* operation, const char* body,
                              char** reply, int* length) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_common_command", {arg_text(server), arg_text(operation), arg_text(body),
                                           arg_text(reply), arg_text(length)});
    d.before_answer("sdk_server_common_command");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_common_command))
        return hook(server, operation, body, reply, length);
    if (auto code = d.scripted("sdk_server_common_command")) return *code;
    return qv::test::defaults::sdk_server_common_command(server, operation, body, reply, length);
}

// param is recorded by address; the query handle comes from defaults::generic when nothing else
// answers.
int sdk_record_query(sdk_device_handle device, const _RECORD_QUERY_PARAM* param,
                     sdk_record_query_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_record_query", {arg_text(device), arg_text(param), arg_text(out)});
    d.before_answer("sdk_record_query");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_record_query)) return hook(device, param, out);
    if (auto code = d.scripted("sdk_record_query")) return *code;
    return qv::test::defaults::generic(device, param, out);
}

// Each step of a query is recorded, so count("sdk_record_query_next") tells how many times the
// screen asked for the next file.
int sdk_record_query_next(sdk_record_query_handle query, _RECORD_FILE_INFO* info) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_record_query_next", {arg_text(query), arg_text(info)});
    d.before_answer("sdk_record_query_next");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_record_query_next)) return hook(query, info);
    if (auto code = d.scripted("sdk_record_query_next")) return *code;
    return qv::test::defaults::sdk_record_query_next(query, info);
}

// Closing a query records only its handle.
int sdk_record_query_close(sdk_record_query_handle query) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_record_query_close", {arg_text(query)});
    d.before_answer("sdk_record_query_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_record_query_close)) return hook(query);
    if (auto code = d.scripted("sdk_record_query_close")) return *code;
    return qv::test::defaults::generic(query);
}

// param, res and out are recorded by address; opening a playback stream has a default of its own.
int sdk_playback_open(sdk_device_handle device, const _PLAYBACK_PARAM* param, _PLAYBACK_RES* res,
                      sdk_stream_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_playback_open",
             {arg_text(device), arg_text(param), arg_text(res), arg_text(out)});
    d.before_answer("sdk_playback_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_playback_open))
        return hook(device, param, res, out);
    if (auto code = d.scripted("sdk_playback_open")) return *code;
    return qv::test::defaults::sdk_playback_open(device, param, res, out);
}

// Checks are recorded like any call, so a polling screen shows up as a growing count of this name.
int sdk_playback_check(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_playback_check", {arg_text(stream)});
    d.before_answer("sdk_playback_check");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_playback_check)) return hook(stream);
    if (auto code = d.scripted("sdk_playback_check")) return *code;
    return qv::test::defaults::generic(stream);
}

// Stopping records the stream handle and falls through to defaults::generic.
int sdk_playback_stop(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_playback_stop", {arg_text(stream)});
    d.before_answer("sdk_playback_stop");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_playback_stop)) return hook(stream);
    if (auto code = d.scripted("sdk_playback_stop")) return *code;
    return qv::test::defaults::generic(stream);
}

// Pause of a playback stream follows the common route with no default of its own.
int sdk_playback_pause(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_playback_pause", {arg_text(stream)});
    d.before_answer("sdk_playback_pause");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_playback_pause)) return hook(stream);
    if (auto code = d.scripted("sdk_playback_pause")) return *code;
    return qv::test::defaults::generic(stream);
}

// Resume mirrors pause: the stream handle is recorded and defaults::generic answers.
int sdk_playback_resume(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_playback_resume", {arg_text(stream)});
    d.before_answer("sdk_playback_resume");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_playback_resume)) return hook(stream);
    if (auto code = d.scripted("sdk_playback_resume")) return *code;
    return qv::test::defaults::generic(stream);
}

// Closing a playback stream goes to a default of its own rather than defaults::generic.
int sdk_playback_close(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_playback_close", {arg_text(stream)});
    d.before_answer("sdk_playback_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_playback_close)) return hook(stream);
    if (auto code = d.scripted("sdk_playback_close")) return *code;
    return qv::test::defaults::sdk_playback_close(stream);
}

// param goes through the _SERVER_LOGIN_PARAM overload of arg_text; text is cast to const void* so
// the caller's reply buffer is recorded by address and not read as a string.
int sdk_server_login(const _SERVER_LOGIN_PARAM* param, sdk_server_handle* out, char* text,
                     int text_size) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_login", {arg_text(param), arg_text(out),
                                  arg_text(static_cast<const void*>(text)), arg_text(text_size)});
    d.before_answer("sdk_server_login");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_login))
        return hook(param, out, text, text_size);
    if (auto code = d.scripted("sdk_server_login")) return *code;
    return qv::test::defaults::sdk_server_login(param, out, text, text_size);
}

// The logout is recorded with the server handle, which a test can compare with the one the login
// answered.
int sdk_server_logout(sdk_server_handle server) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_logout", {arg_text(server)});
    d.before_answer("sdk_server_logout");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_logout)) return hook(server);
    if (auto code = d.scripted("sdk_server_logout")) return *code;
    return qv::test::defaults::generic(server);
}

// Asking for the group list records only the server handle and returns defaults::generic's answer.
int sdk_server_get_group_list(sdk_server_handle server) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_group_list", {arg_text(server)});
    d.before_answer("sdk_server_get_group_list");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_group_list)) return hook(server);
    if (auto code = d.scripted("sdk_server_get_group_list")) return *code;
    return qv::test::defaults::generic(server);
}

// Same as the group list request: the handle is recorded and defaults::generic answers.
int sdk_server_get_transfer_info(sdk_server_handle server) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_transfer_info", {arg_text(server)});
    d.before_answer("sdk_server_get_transfer_info");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_transfer_info)) return hook(server);
    if (auto code = d.scripted("sdk_server_get_transfer_info")) return *code;
    return qv::test::defaults::generic(server);
}

// out is recorded by address; the user record is answered by a default of its own.
int sdk_server_get_user_info(sdk_server_handle server, _USER_INFO** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_user_info", {arg_text(server), arg_text(out)});
    d.before_answer("sdk_server_get_user_info");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_user_info)) return hook(server, out);
    if (auto code = d.scripted("sdk_server_get_user_info")) return *code;
    return qv::test::defaults::sdk_server_get_user_info(server, out);
}

// The server time written through out comes from a default of its own; a scripted code leaves it
// unwritten.
int sdk_server_get_time(sdk_server_handle server, int64_t* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_server_get_time", {arg_text(server), arg_text(out)});
    d.before_answer("sdk_server_get_time");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_server_get_time)) return hook(server, out);
    if (auto code = d.scripted("sdk_server_get_time")) return *code;
    return qv::test::defaults::sdk_server_get_time(server, out);
}

// param is recorded by address; opening a video stream has a default of its own.
int sdk_video_open(sdk_device_handle device, const _OPEN_VIDEO_PARAM* param,
                   sdk_stream_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_open", {arg_text(device), arg_text(param), arg_text(out)});
    d.before_answer("sdk_video_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_open)) return hook(device, param, out);
    if (auto code = d.scripted("sdk_video_open")) return *code;
    return qv::test::defaults::sdk_video_open(device, param, out);
}

// res is recorded by address and filled by the start call's own default unless a hook answers.
int sdk_video_start(sdk_stream_handle stream, _OPEN_VIDEO_RES* res) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_start", {arg_text(stream), arg_text(res)});
    d.before_answer("sdk_video_start");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_start)) return hook(stream, res);
    if (auto code = d.scripted("sdk_video_start")) return *code;
    return qv::test::defaults::sdk_video_start(stream, res);
}

// A request for a key frame records only the stream handle, so a test can count how often the
// screen asked.
int sdk_video_request_iframe(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_request_iframe", {arg_text(stream)});
    d.before_answer("sdk_video_request_iframe");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_request_iframe)) return hook(stream);
    if (auto code = d.scripted("sdk_video_request_iframe")) return *code;
    return qv::test::defaults::generic(stream);
}

// Stopping video records the handle and falls through to defaults::generic.
int sdk_video_stop(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_stop", {arg_text(stream)});
    d.before_answer("sdk_video_stop");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_stop)) return hook(stream);
    if (auto code = d.scripted("sdk_video_stop")) return *code;
    return qv::test::defaults::generic(stream);
}

// Closing video has a default of its own; the call is recorded before any delay or hook.
int sdk_video_close(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_video_close", {arg_text(stream)});
    d.before_answer("sdk_video_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_video_close)) return hook(stream);
    if (auto code = d.scripted("sdk_video_close")) return *code;
    return qv::test::defaults::sdk_video_close(stream);
}

// param, res and out are recorded by address; opening audio goes to a default of its own.
int sdk_audio_open(sdk_device_handle device, const _OPEN_AUDIO_PARAM* param, _OPEN_AUDIO_RES* res,
                   sdk_stream_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_open", {arg_text(device), arg_text(param), arg_text(res), arg_text(out)});
    d.before_answer("sdk_audio_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_open))
        return hook(device, param, res, out);
    if (auto code = d.scripted("sdk_audio_open")) return *code;
    return qv::test::defaults::sdk_audio_open(device, param, res, out);
}

// Starting audio records only the stream handle and falls through to defaults::generic.
int sdk_audio_start(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_start", {arg_text(stream)});
    d.before_answer("sdk_audio_start");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_start)) return hook(stream);
    if (auto code = d.scripted("sdk_audio_start")) return *code;
    return qv::test::defaults::generic(stream);
}

// Stopping audio follows the same route as starting it.
int sdk_audio_stop(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_stop", {arg_text(stream)});
    d.before_answer("sdk_audio_stop");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_stop)) return hook(stream);
    if (auto code = d.scripted("sdk_audio_stop")) return *code;
    return qv::test::defaults::generic(stream);
}

// Closing audio, like closing video, has a default of its own.
int sdk_audio_close(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_close", {arg_text(stream)});
    d.before_answer("sdk_audio_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_close)) return hook(stream);
    if (auto code = d.scripted("sdk_audio_close")) return *code;
    return qv::test::defaults::sdk_audio_close(stream);
}

// param is recorded by address; the talk handle comes from defaults::generic when nothing else
// answers.
int sdk_talk_open(sdk_device_handle device, const _TALK_PARAM* param, sdk_stream_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_talk_open", {arg_text(device), arg_text(param), arg_text(out)});
    d.before_answer("sdk_talk_open");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_talk_open)) return hook(device, param, out);
    if (auto code = d.scripted("sdk_talk_open")) return *code;
    return qv::test::defaults::generic(device, param, out);
}

// Each sent frame is recorded by address only, so count("sdk_talk_send") measures how many frames
// went out but not what they held.
int sdk_talk_send(sdk_stream_handle stream, const _FRAME_DATA* frame) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_talk_send", {arg_text(stream), arg_text(frame)});
    d.before_answer("sdk_talk_send");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_talk_send)) return hook(stream, frame);
    if (auto code = d.scripted("sdk_talk_send")) return *code;
    return qv::test::defaults::generic(stream, frame);
}

// The talk check is recorded like any call and answered by defaults::generic.
int sdk_talk_check(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_talk_check", {arg_text(stream)});
    d.before_answer("sdk_talk_check");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_talk_check)) return hook(stream);
    if (auto code = d.scripted("sdk_talk_check")) return *code;
    return qv::test::defaults::generic(stream);
}

// Stopping talk records only its handle.
int sdk_talk_stop(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_talk_stop", {arg_text(stream)});
    d.before_answer("sdk_talk_stop");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_talk_stop)) return hook(stream);
    if (auto code = d.scripted("sdk_talk_stop")) return *code;
    return qv::test::defaults::generic(stream);
}

// Closing talk, unlike closing video or audio, falls through to defaults::generic.
int sdk_talk_close(sdk_stream_handle stream) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_talk_close", {arg_text(stream)});
    d.before_answer("sdk_talk_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_talk_close)) return hook(stream);
    if (auto code = d.scripted("sdk_talk_close")) return *code;
    return qv::test::defaults::generic(stream);
}

// The tree handle written through out comes from a default of its own when no hook or scripted
// code answers.
int sdk_tree_get(sdk_server_handle server, sdk_tree_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_get", {arg_text(server), arg_text(out)});
    d.before_answer("sdk_tree_get");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_get)) return hook(server, out);
    if (auto code = d.scripted("sdk_tree_get")) return *code;
    return qv::test::defaults::sdk_tree_get(server, out);
}

// Releasing the tree records its handle and falls through to defaults::generic.
int sdk_tree_release(sdk_tree_handle tree) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_release", {arg_text(tree)});
    d.before_answer("sdk_tree_release");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_release)) return hook(tree);
    if (auto code = d.scripted("sdk_tree_release")) return *code;
    return qv::test::defaults::generic(tree);
}

// The root handle comes from a default of its own; a scripted code returns before *out is written.
int sdk_tree_get_root(sdk_tree_handle tree, sdk_node_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_get_root", {arg_text(tree), arg_text(out)});
    d.before_answer("sdk_tree_get_root");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_get_root)) return hook(tree, out);
    if (auto code = d.scripted("sdk_tree_get_root")) return *code;
    return qv::test::defaults::sdk_tree_get_root(tree, out);
}

// sn is recorded as text at args[1], so a test can see which device the screen looked up.
int sdk_tree_find_by_sn(sdk_tree_handle tree, const char* sn, sdk_node_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_find_by_sn", {arg_text(tree), arg_text(sn), arg_text(out)});
    d.before_answer("sdk_tree_find_by_sn");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_find_by_sn)) return hook(tree, sn, out);
    if (auto code = d.scripted("sdk_tree_find_by_sn")) return *code;
    return qv::test::defaults::sdk_tree_find_by_sn(tree, sn, out);
}

// node is recorded by address and mode as a number through the enum overload.
int sdk_tree_sort(sdk_tree_handle tree, sdk_node_handle node, _SORT_MODE mode) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_sort", {arg_text(tree), arg_text(node), arg_text(mode)});
    d.before_answer("sdk_tree_sort");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_sort)) return hook(tree, node, mode);
    if (auto code = d.scripted("sdk_tree_sort")) return *code;
    return qv::test::defaults::sdk_tree_sort(tree, node, mode);
}

// The device count comes from a default of its own unless a hook or scripted code answers first.
int sdk_tree_get_device_count(sdk_tree_handle tree, int* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_get_device_count", {arg_text(tree), arg_text(out)});
    d.before_answer("sdk_tree_get_device_count");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_get_device_count)) return hook(tree, out);
    if (auto code = d.scripted("sdk_tree_get_device_count")) return *code;
    return qv::test::defaults::sdk_tree_get_device_count(tree, out);
}

// index is recorded as a number; the device handle for that index comes from a default of its own.
int sdk_tree_get_device_at(sdk_tree_handle tree, int index, sdk_node_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_tree_get_device_at", {arg_text(tree), arg_text(index), arg_text(out)});
    d.before_answer("sdk_tree_get_device_at");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_tree_get_device_at))
        return hook(tree, index, out);
    if (auto code = d.scripted("sdk_tree_get_device_at")) return *code;
    return qv::test::defaults::sdk_tree_get_device_at(tree, index, out);
}

// The child count is written by a default of its own; a scripted code leaves *out unwritten.
int sdk_node_get_child_count(sdk_node_handle node, int* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_child_count", {arg_text(node), arg_text(out)});
    d.before_answer("sdk_node_get_child_count");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_child_count)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_child_count")) return *code;
    return qv::test::defaults::sdk_node_get_child_count(node, out);
}

// index is recorded as a number so a test can see which children the screen walked.
int sdk_node_get_child_at(sdk_node_handle node, int index, sdk_node_handle* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_child_at", {arg_text(node), arg_text(index), arg_text(out)});
    d.before_answer("sdk_node_get_child_at");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_child_at))
        return hook(node, index, out);
    if (auto code = d.scripted("sdk_node_get_child_at")) return *code;
    return qv::test::defaults::sdk_node_get_child_at(node, index, out);
}

// The node type comes from a default of its own; a hook can report any type for any handle.
int sdk_node_get_type(sdk_node_handle node, int* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_type", {arg_text(node), arg_text(out)});
    d.before_answer("sdk_node_get_type");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_type)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_type")) return *code;
    return qv::test::defaults::sdk_node_get_type(node, out);
}

// The id is written by a default of its own when nothing else answers.
int sdk_node_get_id(sdk_node_handle node, unsigned* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_id", {arg_text(node), arg_text(out)});
    d.before_answer("sdk_node_get_id");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_id)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_id")) return *code;
    return qv::test::defaults::sdk_node_get_id(node, out);
}

// out is cast to const void* so the char** is recorded by address rather than as text.
int sdk_node_get_guid(sdk_node_handle node, char** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_guid", {arg_text(node), arg_text(static_cast<const void*>(out))});
    d.before_answer("sdk_node_get_guid");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_guid)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_guid")) return *code;
    return qv::test::defaults::sdk_node_get_guid(node, out);
}

// Like the guid call, out is recorded by address and the sn is written by a default of its own.
int sdk_node_get_sn(sdk_node_handle node, char** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_sn", {arg_text(node), arg_text(static_cast<const void*>(out))});
    d.before_answer("sdk_node_get_sn");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_sn)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_sn")) return *code;
    return qv::test::defaults::sdk_node_get_sn(node, out);
}

// The uri answer follows the same route as the guid and sn answers.
int sdk_node_get_uri(sdk_node_handle node, char** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_uri", {arg_text(node), arg_text(static_cast<const void*>(out))});
    d.before_answer("sdk_node_get_uri");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_uri)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_uri")) return *code;
    return qv::test::defaults::sdk_node_get_uri(node, out);
}

// The rights mask written through out comes from a default of its own.
int sdk_node_get_power_value(sdk_node_handle node, int64_t* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_power_value", {arg_text(node), arg_text(out)});
    d.before_answer("sdk_node_get_power_value");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_power_value)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_power_value")) return *code;
    return qv::test::defaults::sdk_node_get_power_value(node, out);
}

// out is recorded by address; the name comes from a default of its own.
int sdk_node_get_name(sdk_node_handle node, char** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_name", {arg_text(node), arg_text(static_cast<const void*>(out))});
    d.before_answer("sdk_node_get_name");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_name)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_name")) return *code;
    return qv::test::defaults::sdk_node_get_name(node, out);
}

// The channel record pointer is written by a default of its own unless a hook or scripted code
// answers first.
int sdk_node_get_channel_info(sdk_node_handle node, _NODE_CHANNEL_INFO** out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_channel_info", {arg_text(node), arg_text(out)});
    d.before_answer("sdk_node_get_channel_info");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_channel_info)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_get_channel_info")) return *code;
    return qv::test::defaults::sdk_node_get_channel_info(node, out);
}

// The online flag comes from a default of its own; a scripted code leaves *out as the caller set
// it.
int sdk_node_is_online(sdk_node_handle node, bool* out) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_is_online", {arg_text(node), arg_text(out)});
    d.before_answer("sdk_node_is_online");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_is_online)) return hook(node, out);
    if (auto code = d.scripted("sdk_node_is_online")) return *code;
    return qv::test::defaults::sdk_node_is_online(node, out);
}

// online and total are both recorded by address and written by a default of its own.
int sdk_node_get_online_stats(sdk_node_handle node, int* online, int* total) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_node_get_online_stats", {arg_text(node), arg_text(online), arg_text(total)});
    d.before_answer("sdk_node_get_online_stats");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_node_get_online_stats))
        return hook(node, online, total);
    if (auto code = d.scripted("sdk_node_get_online_stats")) return *code;
    return qv::test::defaults::sdk_node_get_online_stats(node, online, total);
}

// Recorded with an empty argument list; defaults::generic is called with no arguments.
int sdk_init() {
    auto& d = qv::test::sdk_double();
    d.record("sdk_init", {});
    d.before_answer("sdk_init");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_init)) return hook();
    if (auto code = d.scripted("sdk_init")) return *code;
    return qv::test::defaults::generic();
}

// buffer is recorded by address and released through a default of its own.
int sdk_free(void* buffer) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_free", {arg_text(buffer)});
    d.before_answer("sdk_free");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_free)) return hook(buffer);
    if (auto code = d.scripted("sdk_free")) return *code;
    return qv::test::defaults::sdk_free(buffer);
}

// Releasing a bitmap records its handle and falls through to defaults::generic.
int sdk_bitmap_release(sdk_bitmap_handle bitmap) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_bitmap_release", {arg_text(bitmap)});
    d.before_answer("sdk_bitmap_release");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_bitmap_release)) return hook(bitmap);
    if (auto code = d.scripted("sdk_bitmap_release")) return *code;
    return qv::test::defaults::generic(bitmap);
}

// Closing the audio codec records the handle and falls through to defaults::generic.
int sdk_audio_codec_close(sdk_audio_codec_handle codec) {
    auto& d = qv::test::sdk_double();
    d.record("sdk_audio_codec_close", {arg_text(codec)});
    d.before_answer("sdk_audio_codec_close");
    if (auto hook = d.hook(&qv::test::SdkHooks::sdk_audio_codec_close)) return hook(codec);
    if (auto code = d.scripted("sdk_audio_codec_close")) return *code;
    return qv::test::defaults::generic(codec);
}
