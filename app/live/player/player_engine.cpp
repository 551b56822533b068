#include "app/live/player/player_engine.h"

#include <future>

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
    // No op is queued or running (each holds a reference): whatever a close
    // has not let go yet is let go here.
    close_now();
    if (listen_codec_) sdk_audio_codec_close(listen_codec_);
    if (talk_codec_) sdk_audio_codec_close(talk_codec_);
    for (int i = 0; i < k_device_info_channels; ++i)
        if (dev_info_.channels[i]) sdk_free(dev_info_.channels[i]);
}

bool player_engine::post(op_kind kind, std::function<void()> op) {
    std::lock_guard lock(state_lock_);
    if (kind == op_kind::opens && left_) return false;
    ops_.push_back(std::move(op));
    if (!ops_running_) {
        ops_running_ = true;
        qv::plat::run_in_background([self = shared_from_this()] { self->run_ops(); });
    }
    return true;
}

bool player_engine::leave() {
    {
        std::lock_guard lock(state_lock_);
        if (left_) return false;
        left_ = true;
    }
    post(op_kind::closes, [this] { close_now(); });
    return true;
}

bool player_engine::left() const {
    std::lock_guard lock(state_lock_);
    return left_;
}

void player_engine::run_ops() {
    for (;;) {
        std::function<void()> op;
        {
            std::lock_guard lock(state_lock_);
            if (ops_.empty()) {
                ops_running_ = false;
                return;
            }
            op = std::move(ops_.front());
            ops_.pop_front();
        }
        op();
    }
}

void player_engine::in_background(std::function<void(player_engine*)> fn) {
    qv::plat::run_in_background(
        [self = shared_from_this(), fn = std::move(fn)]() mutable { fn(self.get()); });
}

void player_engine::set_node(const QVNodeRef& node) {
    QVNodeRef replaced;  // its tree may go with it: let go after the lock
    std::lock_guard lock(node_mutex_);
    replaced = std::exchange(node_, node);
}

QVNodeRef player_engine::node() const {
    std::lock_guard lock(node_mutex_);
    return node_;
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

bool player_engine::played_from_lan() const {
    std::lock_guard lock(lan_mutex_);
    return !lan_entry_.empty();
}

void player_engine::set_picture_tap(std::function<bool()> wants,
                                    std::function<void(const QImage&)> take) {
    std::lock_guard lock(tap_lock_);
    tap_wants_ = std::move(wants);
    tap_take_ = std::move(take);
}

void player_engine::check_network_status() {
    if (is_running_) return;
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
    const QVNodeRef node = this->node();
    if (title.isEmpty() && node) title = node_channel_title(node.node, channel_id_);
    if (title.isEmpty()) {
        std::lock_guard lock(lan_mutex_);
        title = lan_entry_.name;
    }
    presenter_->set_title(title);
}

void player_engine::connect(int channel) {
    post(op_kind::opens, [this, channel] { connect_now(channel); });
}

void player_engine::refresh() {
    post(op_kind::opens, [this] {
        close_now();
        connect_now(channel_id_);
    });
}

void player_engine::close() {
    std::promise<void> done;
    post(op_kind::closes, [this, &done] {
        close_now();
        done.set_value();
    });
    done.get_future().wait();
}

void player_engine::close_now() {
    is_running_ = false;
    presenter_->stop_speak_prompt();
    presenter_->stop_ptz_prompt();
    if (recording_) stop_recording();
    if (sdk_stream_handle v = video_h_.exchange(nullptr)) {
        sdk_video_stop(v);
        sdk_video_close(v);  // no frame arrives once this has returned
    }
    stop_display_thread();
    // No frame arrives any more: the next stream starts at its first key
    // frame, for a decoder of its own.
    key_gate_ = key_frame_gate{};
    {
        std::lock_guard lock(video_lock_);
        ring_.reset();
        if (decoder_) {
            sdk_video_decoder_close(decoder_);
            decoder_ = nullptr;
        }
    }
    // The microphone first: no buffer reaches the talk stream once it stops.
    if (recorder_) {
        recorder_->stop();
        recorder_.reset();
    }
    if (sdk_stream_handle t = talk_h_.exchange(nullptr)) sdk_talk_close(t);
    talk_ = talk_state::idle;
    listen_before_talk_ = false;
    const bool was_listening = audio_h_ != nullptr || listening_;
    stop_listening();
    if (was_listening)
        presenter_->set_button_image(player_button::listen, "play page_button_listen_nor.png");
    presenter_->reset_zoom();
    for (const auto& s : sessions_)
        if (s->GetLoginExID()) sdk_device_logout(s->GetLoginExID());
    sessions_.clear();
    my_id_ = nullptr;
}

// The sound output stops before its stream closes: no decoded sound is
// queued for a player that is gone.
void player_engine::stop_listening() {
    std::shared_ptr<QVAudioPlayer> player;
    {
        std::lock_guard lock(audio_lock_);
        player = std::move(audio_player_);
    }
    if (player) {
        player->stop();
        player->resetAudioData();
    }
    if (audio_h_) {
        sdk_audio_stop(audio_h_);
        sdk_audio_close(audio_h_);
        audio_h_ = nullptr;
    }
    listening_ = false;
}

// Leaving cancels every later connect at once; the close runs on the queue
// after whatever was queued before, so it also closes what an attempt in
// progress opens.
void player_engine::go_back() {
    if (!leave()) return;
    if (recording_) stop_recording();
    presenter_->set_button_image(player_button::listen, "play page_button_listen_nor.png");
    presenter_->leave(true);
}

void player_engine::stop_for_background() {
    if (!leave()) return;
    presenter_->leave(false);
}

void player_engine::network_alert_answered(int index) {
    if (index == 0) return refresh();
    if (!leave()) return;
    presenter_->leave(true);
}

void player_engine::connection_failed() {
    if (left()) return;
    if (reconnect_.exchange(false)) {
        // The first failure is retried once, silently.
        refresh();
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
