// Local recording, local playback and the LAN search.

#include <cstring>
#include <memory>

#include "bas/callback.h"
#include "bas/callback_m.h"
#include "sdk/app_callbacks.h"
#include "sdk/app_slot.h"
#include "sdk/bounded_text.h"
#include "sdk/holders.h"
#include "sdk/media_handles.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_local.h"
#include "utility/device_search.h"
#include "utility/local_playback.h"
#include "utility/local_record.h"

namespace {

// The recorder's path field holds 255 characters and a terminator; a longer
// name would be cut into the name of another file.
constexpr std::size_t k_record_path_max = sizeof(_LOCAL_RECORD_PARAM_INL::path) - 1;

// The player writes the device's texts into buffers of this size.
constexpr std::size_t k_player_text_size = 68;

// The search's result function in its slot, and the callback block the
// search runs it through. The block's strand (the search's) stays with the
// block until its last holder lets go: the search may be reading it on its
// own strand while the close empties the slot, so only the slot is touched
// from the caller's thread.
class lan_receiver_t final : public sdk::app_slot_base_t {
public:
    lan_receiver_t(sdk_lan_search_callback fn, void* user)
        : slot_(std::make_shared<slot_t>(fn, user)),
          callback_([slot = slot_](_DEVICE_SEARCH_RES_INL r, int e) {
              static_assert(sizeof(_LAN_DEVICE_SEARCH_RES) == sizeof r);
              _LAN_DEVICE_SEARCH_RES copy;
              std::memcpy(static_cast<void*>(&copy), &r, sizeof copy);
              slot->deliver(copy, static_cast<unsigned>(e));
          }) {}

    callback_m* block() const { return callback_; }
    void clear() override { slot_->clear(); }

private:
    using slot_t = sdk::app_slot_t<_LAN_DEVICE_SEARCH_RES, unsigned>;
    std::shared_ptr<slot_t> slot_;
    bas::callback<void(_DEVICE_SEARCH_RES_INL, int)> callback_;
};

template <class Op>
int on_player(sdk_local_playback_handle player, Op op) {
    if (!player) return SDK_ERR_PARAM;
    const retained<local_playback_r> p = player->hold<local_playback_r>();
    if (!held(p)) return SDK_ERR_NO_OBJECT;
    op(p.get());
    return SDK_OK;  // whatever the player answers
}

}  // namespace

int sdk_local_record_open(const _LOCAL_RECORD_PARAM* param, sdk_local_record_handle* out) {
    if (!param || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    if (strnlen(param->file_name, sizeof param->file_name) > k_record_path_max)
        return SDK_ERR_PARAM;
    _LOCAL_RECORD_PARAM_INL block{};
    sdk::put_text(block.path, param->file_name);
    block.video_format = static_cast<uint32_t>(param->video_fmt);
    block.video_frame_rate = param->video_fps;
    block.video_width = param->video_width;
    block.video_height = param->video_height;
    block.audio_format = static_cast<uint32_t>(param->audio_fmt);
    block.audio_channels = param->audio_channel;
    block.audio_sample_rate = param->audio_sample;
    block.record_type = static_cast<uint32_t>(param->record_type);
    sdk::put_text(block.serial, param->device_sn);
    sdk::put_text(block.name, param->device_name);

    local_record_r recorder;
    recorder.x_new_instance();
    if (!recorder) return SDK_ERR_PARAM;
    if (const int code = recorder.init(block)) {
        recorder.release();
        return sdk_masked(code);
    }
    *out = local_record_handle_new(recorder);
    return SDK_OK;
}

int sdk_local_record_write(sdk_local_record_handle recorder, const _FRAME_DATA* frame,
                           unsigned* seconds) {
    if (!recorder || !frame || !seconds) return SDK_ERR_PARAM;
    static_assert(sizeof(_FRAME_DATA) == sizeof(PROTO_FRAME_DATA_));
    // The recorder reads the frame and never writes it.
    auto* f = reinterpret_cast<PROTO_FRAME_DATA_*>(const_cast<_FRAME_DATA*>(frame));
    const retained<local_record_r> r = local_record_handle_hold(recorder);
    if (!held(r)) return SDK_ERR_NO_OBJECT;
    uint32_t s = 0;
    const int code = r.get().record(f, &s);
    *seconds = s;
    return sdk_masked(code);
}

int sdk_local_record_close(sdk_local_record_handle recorder) {
    if (!recorder) return SDK_ERR_PARAM;
    const retained<local_record_r> r = local_record_handle_take(recorder);
    if (!held(r)) return SDK_ERR_NO_OBJECT;
    // Under the recorder's lock, as its writes are; a write that still holds
    // the recorder keeps it alive until it returns.
    return sdk_masked(r.get().uninit());
}

int sdk_local_playback_open(_LOCAL_RECORD_PARAM* record, sdk_local_playback_handle* out,
                            _PLAYBACK_MODE mode) {
    if (!record || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    local_playback_r player;
    player.x_new_instance();
    if (!player) return SDK_ERR_PARAM;
    // The player's texts land in zeroed buffers of the size it writes and are
    // copied into the record bounded.
    char name[k_player_text_size] = {};
    char serial[k_player_text_size] = {};
    char path[sizeof record->file_name + 1] = {};
    sdk::put_text(path, record->file_name);
    uint32_t ver = 0, subver = 0, vfmt = 0, w = 0, h = 0, fps = 0, afmt = 0, ach = 0, arate = 0;
    uint64_t duration = 0;
    const int code = player.init(path, &ver, &subver, &duration, &vfmt, &w, &h, &fps, &afmt, &ach,
                                 &arate, name, serial, mode);
    if (code != 0) {
        player.release();
        return sdk_masked(code);
    }
    record->ver = ver;
    record->subver = 0;
    record->time_cost = duration;
    record->video_fmt = static_cast<int32_t>(vfmt);
    record->video_width = w;
    record->video_height = h;
    record->video_fps = fps;
    record->audio_fmt = static_cast<int32_t>(afmt);
    record->audio_channel = ach;
    record->audio_sample = arate;
    name[k_player_text_size - 1] = 0;
    serial[k_player_text_size - 1] = 0;
    sdk::put_text(record->device_name, name);
    sdk::put_text(record->device_sn, serial);
    *out = holder_new<sdk_local_playback_holder>(player.x_self());
    return SDK_OK;
}

int sdk_local_playback_set_receiver(sdk_local_playback_handle player, sdk_local_frame_callback fn,
                                    void* user) {
    if (!player || !fn) return SDK_ERR_PARAM;
    return on_player(player, [&](const local_playback_r& p) {
        const auto receiver = sdk::local_frame_callback<_PLAYBACK_FRAME>(fn, user);
        p.set_recv(receiver);
    });
}

int sdk_local_playback_start(sdk_local_playback_handle player) {
    return on_player(player, [](const local_playback_r& p) { p.start(); });
}

int sdk_local_playback_stop(sdk_local_playback_handle player) {
    return on_player(player, [](const local_playback_r& p) { p.stop(); });
}

int sdk_local_playback_pause(sdk_local_playback_handle player) {
    return on_player(player, [](const local_playback_r& p) { p.pause(); });
}

int sdk_local_playback_resume(sdk_local_playback_handle player) {
    return on_player(player, [](const local_playback_r& p) { p.resume(); });
}

int sdk_local_playback_close(sdk_local_playback_handle player) {
    if (!player) return SDK_ERR_PARAM;
    const retained<local_playback_r> p = player->take<local_playback_r>();
    if (!held(p)) return SDK_ERR_NO_OBJECT;
    // Cut off first: from inside the frame function the uninit is refused
    // (the thread cannot wait for itself) and the thread plays on, yet no
    // frame may reach the function once this call has returned.
    p.get().set_recv(nullptr);
    p.get().uninit();  // joins the player's thread: no frame comes after this
    return SDK_OK;
}

int sdk_lan_search_open(const _LAN_DEVICE_SEARCH_PARAM* param, sdk_lan_search_handle* out) {
    if (!param || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    device_search_r search;
    search.x_new_instance();
    if (!search) return SDK_ERR_CREATE;
    std::shared_ptr<lan_receiver_t> receiver;
    // The caller's record is packed to 4 bytes: its pointers are copied out
    // before they are forwarded by reference.
    const sdk_lan_search_callback callback = param->callback;
    void* const user = param->user;
    if (callback) receiver = std::make_shared<lan_receiver_t>(callback, user);
    _DEVICE_SEARCH_PARAM_INL block{};
    block.mode = param->mode;
    block.ip = param->ip;
    block.mask = param->mask;
    block.gateway = param->gateway;
    block.resend_seconds = param->resend_seconds;
    block.result_callback = receiver ? receiver->block() : nullptr;
    if (const int code = search.init(block)) {
        search.uninit();
        search.release();
        if (receiver) receiver->clear();
        return code;  // unmasked, as the application expects it
    }
    auto* holder = holder_new<sdk_lan_search_holder>(search.x_self());
    holder->slot = receiver;
    *out = holder;
    return SDK_OK;
}

int sdk_lan_search_start(sdk_lan_search_handle search) {
    if (!search) return SDK_ERR_PARAM;
    const retained<device_search_r> s = search->hold<device_search_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    return sdk_masked(s.get().search());
}

int sdk_lan_search_close(sdk_lan_search_handle search) {
    if (!search) return SDK_ERR_PARAM;
    const retained<device_search_r> s = search->take<device_search_r>();
    if (!held(s)) return SDK_ERR_NO_OBJECT;
    const int code = s.get().uninit();
    // Results the search posted before its uninit may still be queued on
    // its strand; the emptied slot drops them. The closed handle lets go of
    // it, as a closed stream handle does.
    if (const std::shared_ptr<sdk::app_slot_base_t> slot = std::move(search->slot)) slot->clear();
    return sdk_masked(code);
}
