// The connect attempt, its failure handling and the settings that follow a
// started stream; all of it runs on the control queue.

#include <QByteArray>

#include "app/live/player/node_text.h"
#include "app/live/player/player_engine.h"
#include "app/live/player/player_rights.h"

namespace qv::player {

void player_engine::connect_now(int channel) {
    if (left() || is_running_) return;
    // What an attempt that failed still holds (a session, a stream that did
    // not start) goes first, as 重新连接 lets it go.
    if (video_h_ || !sessions_.empty()) close_now();
    channel_id_ = channel;
    show_title();
    attempt(channel);
}

// A step that finds the player left stops there: what it already holds is
// the engine's, and the close queued with the leave lets it go.
void player_engine::attempt(int channel) {
    lan_device_entry lan;
    {
        std::lock_guard lock(lan_mutex_);
        lan = lan_entry_;
    }
    const QVNodeRef held = node();
    const sdk_node_handle node = held.node;
    if (!node && lan.empty()) return;
    {
        QString name = node ? node_name(node) : lan.name;
        if (node && name.isEmpty()) name = QStringLiteral("NULL");
        std::lock_guard lock(lan_mutex_);
        device_name_ = name;
    }
    presenter_->set_progress("40%");
    presenter_->set_button_enabled(player_button::back, true);

    sdk_device_handle session = nullptr;
    int rc;
    if (!lan.empty()) {
        rc = sdk_device_login_lan(lan.ip.toUtf8().constData(),
                                  static_cast<uint16_t>(lan.port.toInt()),
                                  lan.sn.toUtf8().constData(), k_lan_user, k_lan_password,
                                  static_cast<AUTH_TYPE_>(0), &session);
        if (rc == SDK_OK) presenter_->set_controls_enabled(true);
    } else {
        rc = sdk_device_login_node(node, &k_node_connect_param, &session);
    }
    if (rc != SDK_OK || !session) {
        connection_failed();
        return;
    }
    auto holder = std::make_unique<QVLoginExID>();
    holder->SetLoginExID(session);
    sessions_.push_back(std::move(holder));
    my_id_ = session;
    {
        std::lock_guard lock(video_lock_);
        if (!decoder_) sdk_video_decoder_open(k_video_codec, &decoder_);
    }
    if (left()) return;

    presenter_->set_progress("50%");
    _OPEN_VIDEO_PARAM param{};
    param.channel = channel;
    param.stream_type = code_stream_;
    param.video_type = 1;
    param.callback = &player_engine::frame_fn;
    param.user = &video_user_;
    sdk_stream_handle video = nullptr;
    if (sdk_video_open(session, &param, &video) != SDK_OK || !video) {
        presenter_->hide_cover();
        presenter_->set_controls_enabled(false);
        presenter_->show_message(QStringLiteral("打开视频失败"));
        return;
    }
    video_h_ = video;
    presenter_->set_progress("60%");  // the ring was made with the engine
    presenter_->set_progress("70%");
    _OPEN_VIDEO_RES res{};
    if (sdk_video_start(video, &res) != SDK_OK) {
        connection_failed();
        return;
    }
    {
        std::lock_guard lock(info_mutex_);
        video_res_ = res;
    }
    if (left()) return;
    start_display_thread();
    presenter_->hide_cover();
    // The camera answers again: an alert about an earlier failure is stale.
    presenter_->close_network_alert();
    if (!played_from_lan()) presenter_->set_controls_enabled(false);
    presenter_->start_ptz_prompt();
    after_stream_started();
}

void player_engine::start_display_thread() {
    if (display_.joinable()) return;
    is_running_ = true;
    display_ = std::thread([this] { display_loop(); });
}

void player_engine::stop_display_thread() {
    is_running_ = false;
    {
        std::lock_guard lock(frame_mutex_);
        frame_pending_ = true;
    }
    frame_cv_.notify_all();
    if (display_.joinable()) display_.join();
}

void player_engine::after_stream_started() {
    const bool info = read_device_info();
    presenter_->set_button_enabled(player_button::speak, info);
    presenter_->set_button_enabled(player_button::listen, info);
    if (env_.has_user_record()) set_buttons_from_actor();
    bool armed = armed_;
    if (sdk_device_get_area_info(my_id_, &armed) == SDK_OK) armed_ = armed;
    set_defence_button_state();
    reset_stream_state();
}

// Read afresh on every connection: a read that failed once (a camera still
// starting, a lost packet) does not disable sound, talk and recording for the
// rest of the player's life.
bool player_engine::read_device_info() {
    // Asked without the lock: a recording start on the UI thread takes it.
    _DEVICE_INFO fresh{};
    const bool ok = sdk_device_get_info(my_id_, &fresh) == SDK_OK;
    if (!ok)
        for (int i = 0; i < k_device_info_channels; ++i)  // packed: by index, not reference
            if (fresh.channels[i]) sdk_free(fresh.channels[i]);
    {
        std::lock_guard info_lock(info_mutex_);
        for (int i = 0; i < k_device_info_channels; ++i)
            if (dev_info_.channels[i]) sdk_free(dev_info_.channels[i]);
        dev_info_ = ok ? fresh : _DEVICE_INFO{};
    }
    if (!ok) {
        dev_info_valid_ = false;
        presenter_->set_button_enabled(player_button::listen, false);
        presenter_->set_button_enabled(player_button::speak, false);
        return false;
    }
    if (dev_info_.channel_count > 0 && dev_info_.channels[0])
        audio_type_ = dev_info_.channels[0]->audio_type;
    {
        std::lock_guard lock(audio_lock_);
        if (!listen_codec_) sdk_audio_codec_open(audio_type_, &listen_codec_);
        if (!talk_codec_) sdk_audio_codec_open(k_talk_audio_type, &talk_codec_);
    }
    dev_info_valid_ = true;
    return true;
}

void player_engine::set_buttons_from_actor() {
    if (played_from_lan()) return;
    const int64_t mask = device_actor_;
    presenter_->set_button_enabled(player_button::switch_stream, true);
    const struct {
        player_button button;
        player_right right;
    } gates[] = {{player_button::speak, player_right::talk},
                 {player_button::listen, player_right::listen},
                 {player_button::record, player_right::record},
                 {player_button::snapshot, player_right::snapshot},
                 {player_button::defense, player_right::arm}};
    // Sound and talk also need the device information.
    const bool info = dev_info_valid_;
    for (const auto& g : gates) {
        const bool needs_info =
            g.button == player_button::speak || g.button == player_button::listen;
        presenter_->set_button_enabled(
            g.button, player_allows(mask, g.right, false) && (info || !needs_info));
    }
}

void player_engine::set_defence_button_state() {
    presenter_->set_button_image(player_button::defense, armed_
                                                             ? "play page_button_disarming_nor.png"
                                                             : "play page_button_arming_nor.png");
}

void player_engine::reset_stream_state() {
    presenter_->set_button_image(player_button::switch_stream, code_stream_ == 2
                                                                   ? "play page_button_HD_nor.png"
                                                                   : "play page_button_SD_nor.png");
}

}  // namespace qv::player
