#include "app/live/player/player_engine.h"

#include "app/live/player/QVAudioPlayer.h"
#include "app/live/player/QVAudioRecorder.h"
#include "app/live/player/control_texts.h"
#include "app/live/player/node_text.h"
#include "app/live/player/stream_choice.h"
#include "app/platform/background.h"

namespace qv::player {
std::shared_ptr<player_engine> player_engine::create(std::shared_ptr<player_presenter> presenter,
                                                     player_environment env) {
    return std::shared_ptr<player_engine>(new player_engine(std::move(presenter), std::move(env)));
}

player_engine::player_engine(std::shared_ptr<player_presenter> presenter, player_environment env)
    : presenter_(std::move(presenter)), env_(std::move(env)) {}

player_engine::~player_engine() {
    // The last reference goes with the last background thread; close() has
    // normally run. Whatever is still held is let go here.
    is_running_ = false;
    frame_cv_.notify_all();
    if (display_.joinable()) display_.join();
    if (decoder_) sdk_video_decoder_close(decoder_);
    if (listen_codec_) sdk_audio_codec_close(listen_codec_);
    if (talk_codec_) sdk_audio_codec_close(talk_codec_);
    for (int i = 0; i < k_device_info_channels; ++i)
        if (dev_info_.channels[i]) sdk_free(dev_info_.channels[i]);
}

void player_engine::in_background(std::function<void(player_engine*)> fn) {
    qv::plat::run_in_background(
        [self = shared_from_this(), fn = std::move(fn)]() mutable { fn(self.get()); });
}

void player_engine::set_lan_entry(const lan_device_entry& entry,
                                  std::vector<lan_device_entry> all) {
    std::lock_guard lock(lan_mutex_);
    lan_entry_ = entry;
    lan_list_ = std::move(all);
}

void player_engine::set_lan_entry_list(std::vector<lan_device_entry> all) {
    std::lock_guard lock(lan_mutex_);
    lan_list_ = std::move(all);
}

void player_engine::check_network_status() {
    if (played_from_lan()) {
        code_stream_ = choose_stream_for_lan().code_stream;
        presenter_->set_net_label_visible(false);
        return;
    }
    // The reachability query may block: it runs off the UI thread, in
    // parallel with the device login.
    in_background([](player_engine* e) {
        const stream_choice_t s = choose_stream(e->env_.reachability());
        e->code_stream_ = s.code_stream;
        e->presenter_->set_net_label_visible(s.net_label_shown);
    });
}

void player_engine::show_title() {
    presenter_->show_cover();
    QString title;
    {
        std::lock_guard lock(lan_mutex_);
        if (!lan_entry_.empty()) title = lan_channel_title(lan_entry_, channel_id_);
    }
    if (title.isEmpty() && node_) title = node_channel_title(node_, channel_id_);
    if (title.isEmpty()) {
        std::lock_guard lock(lan_mutex_);
        title = lan_entry_.name;
    }
    presenter_->set_title(title);
}

void player_engine::connect(int channel) {
    if (left_) return;
    channel_id_ = channel;
    show_title();
    auto judge = std::make_shared<QVThreadJudge>();
    judge->SetValueOfBool(true);
    {
        std::lock_guard lock(video_lock_);
        myThreadArray_.push_back(judge);
    }
    in_background([judge, channel](player_engine* e) { e->connect_attempt(judge, channel); });
}

void player_engine::refresh() {
    close();
    connect(channel_id_);
}

void player_engine::close() {
    is_running_ = false;
    presenter_->stop_speak_prompt();
    presenter_->stop_ptz_prompt();
    cancel_attempts();
    if (recording_) stop_recording();
    if (sdk_stream_handle v = video_h_.exchange(nullptr)) {
        sdk_video_stop(v);
        sdk_video_close(v);  // no frame arrives once this has returned
    }
    stop_display_thread();
    {
        std::lock_guard lock(video_lock_);
        if (ring_) ring_->reset();
        if (decoder_) {
            sdk_video_decoder_close(decoder_);
            decoder_ = nullptr;
        }
    }
    if (sdk_stream_handle a = audio_h_.exchange(nullptr)) {
        sdk_audio_stop(a);
        sdk_audio_close(a);
    }
    {
        std::lock_guard lock(talk_lock_);
        if (recorder_) {
            recorder_->stop();
            recorder_.reset();
        }
        if (sdk_stream_handle t = talk_h_.exchange(nullptr)) sdk_talk_close(t);
        talk_ = talk_state::idle;
    }
    if (listening_.exchange(false)) {
        std::shared_ptr<QVAudioPlayer> player;
        {
            std::lock_guard lock(audio_lock_);
            player = std::move(audio_player_);
        }
        if (player) {
            player->stop();
            player->resetAudioData();
        }
        presenter_->set_button_image(player_button::listen, "play page_button_listen_nor.png");
    }
    presenter_->reset_zoom();
    std::vector<std::unique_ptr<QVLoginExID>> sessions;
    {
        std::lock_guard lock(video_lock_);
        sessions.swap(myLoginExIDArray_);
    }
    for (const auto& s : sessions)
        if (s->GetLoginExID()) sdk_device_logout(s->GetLoginExID());
    my_id_ = nullptr;
}

void player_engine::cancel_attempts() {
    std::lock_guard lock(video_lock_);
    for (auto& j : myThreadArray_) j->SetValueOfBool(false);
    myThreadArray_.clear();
}

// Leaving cancels the running attempts at once, before the close on its
// background thread: an attempt whose login returns meanwhile starts nothing.
void player_engine::go_back() {
    if (left_.exchange(true)) return;
    cancel_attempts();
    if (recording_) stop_recording();
    presenter_->set_button_image(player_button::listen, "play page_button_listen_nor.png");
    presenter_->leave(true);
    in_background([](player_engine* e) { e->close(); });
}

void player_engine::stop_for_background() {
    if (left_.exchange(true)) return;
    cancel_attempts();
    in_background([](player_engine* e) { e->close(); });
    presenter_->leave(false);
}

void player_engine::network_alert_answered(int index) {
    if (index == 0) {
        in_background([](player_engine* e) { e->refresh(); });
        return;
    }
    if (left_.exchange(true)) return;
    cancel_attempts();
    presenter_->leave(true);
    in_background([](player_engine* e) { e->close(); });
}

void player_engine::connection_failed() {
    if (left_) return;
    if (reconnect_.exchange(false)) {
        // The first failure is retried once, silently.
        in_background([](player_engine* e) { e->refresh(); });
        return;
    }
    presenter_->hide_cover();
    presenter_->set_controls_enabled(false);
    presenter_->show_network_alert();
    reconnect_ = true;
}

QString player_engine::snapshot_saved_key(int error) {
    return snapshot_text_key(error);
}

}  // namespace qv::player
