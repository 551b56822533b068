// Listening to the camera and press-and-hold talk.

#include "app/live/player/QVAudioPlayer.h"
#include "app/live/player/QVAudioRecorder.h"
#include "app/live/player/audio_sizes.h"
#include "app/live/player/control_texts.h"
#include "app/live/player/player_engine.h"
#include "app/platform/clock.h"
#include "app/platform/ui_thread.h"

namespace qv::player {

// Ignored until the device information is valid, and after the player has left. Listen and back
// stay disabled until handle_listen re-enables them on the control queue, so neither can be
// pressed while the open runs.
void player_engine::listen_pressed() {
    if (!dev_info_valid_) return;
    if (left()) return;
    const bool on = !listening_;
    presenter_->set_button_enabled(player_button::listen, false);
    presenter_->set_button_enabled(player_button::back, false);
    post(op_kind::opens, [this, on] { handle_listen(on); });
}

// On the control queue, so an open never races the close: a close queued
// meanwhile runs after it and stops what it started.
void player_engine::handle_listen(bool on) {
    // An open request while a stream is already open does nothing except re-enable the buttons.
    if (on && !audio_h_) {
        _OPEN_AUDIO_PARAM param{};
        param.channel = 0;
        param.callback = &player_engine::frame_fn;
        param.user = &audio_user_;
        _OPEN_AUDIO_RES res{};
        sdk_stream_handle audio = nullptr;
        bool ok = sdk_audio_open(my_id_, &param, &res, &audio) == SDK_OK && audio;
        // A stream that opens but will not start is closed again, leaving listening off.
        if (ok && sdk_audio_start(audio) != SDK_OK) {
            sdk_audio_close(audio);
            ok = false;
        }
        if (ok) {
            {
                std::lock_guard lock(info_mutex_);
                audio_res_ = res;
            }
            const audio_sizes_t sizes = audio_sizes(res.type);
            const int sample_rate = res.sample;  // a packed field, copied before it is forwarded
            // The player uses 16-bit samples at the camera's reported rate and channel count. It
            // is started with primer_bytes given to startWithEmptyDataSize before start().
            auto player = std::make_shared<QVAudioPlayer>(16, sample_rate, sizes.channels);
            player->startWithEmptyDataSize(sizes.primer_bytes);
            player->start();
            {
                std::lock_guard lock(audio_lock_);
                // Published under audio_lock_, which on_audio_frame takes to read it. The frame
                // function therefore sees either no player or one that has already started.
                audio_player_ = player;
            }
            audio_h_ = audio;
            listening_ = true;
            presenter_->set_button_image(player_button::listen, "play page_button_listen in.png");
        }
    } else if (!on) {
        // A close runs whether or not a stream is open, and the image goes back to the normal one.
        stop_listening();
        presenter_->set_button_image(player_button::listen, "play page_button_listen_nor.png");
    }
    // Both buttons are re-enabled on every path, including a failed open.
    presenter_->set_button_enabled(player_button::listen, true);
    presenter_->set_button_enabled(player_button::back, true);
}

void player_engine::speak_pressed() {
    if (!dev_info_valid_) return;
    // While a stop is in progress, a press only shows a message and disables speak. talk_stop
    // re-enables speak when the SDK stop succeeds.
    if (talk_ == talk_state::stopping) {
        presenter_->show_message(QStringLiteral("程序正在退出对讲"));
        presenter_->set_button_enabled(player_button::speak, false);
        return;
    }
    talk_pressed_ms_ = qv::plat::clock().now().count();
    talk_state expected = talk_state::idle;
    // Only idle moves to pending. A press while pending or talking is ignored, though the press
    // time above is still overwritten.
    if (!talk_.compare_exchange_strong(expected, talk_state::pending)) return;
    // The talk stream opens only after the button has been held for a
    // second; the open waits for the camera, so it runs on the queue.
    std::weak_ptr<player_engine> weak = weak_from_this();
    // After k_talk_hold_ms, the start is queued only if the engine still exists. talk_start then
    // finds pending unless a release has already reset it.
    qv::plat::post_after(std::chrono::milliseconds(k_talk_hold_ms), [weak] {
        if (auto e = weak.lock()) e->post(op_kind::opens, [p = e.get()] { p->talk_start(); });
    });
}

void player_engine::speak_released() {
    if (!dev_info_valid_) return;
    // A short press moves pending back to idle, so the delayed talk_start finds nothing to start
    // and opens no stream.
    if (talk_press_too_short(talk_pressed_ms_, qv::plat::clock().now().count())) {
        presenter_->show_message(QStringLiteral("对讲时间太短，请按住[说]按钮说话"));
        talk_state expected = talk_state::pending;  // the start is cancelled
        talk_.compare_exchange_strong(expected, talk_state::idle);
        return;
    }
    if (talk_ == talk_state::stopping) return;
    // Queued behind any start already on the queue, so that start runs before this stop.
    post(op_kind::opens, [this] { talk_stop(); });
}

void player_engine::talk_start() {
    talk_state expected = talk_state::pending;
    // Proceeds only from pending; a release handled earlier on the queue has already set idle.
    if (!talk_.compare_exchange_strong(expected, talk_state::talking)) return;
    _TALK_PARAM param{};
    param.channel = 0;
    param.type = k_talk_audio_type;
    {
        std::lock_guard info_lock(info_mutex_);
        // Sample rate and channel count come from the first channel when the device reported one.
        // Otherwise those fields stay zero.
        if (dev_info_.channel_count > 0 && dev_info_.channels[0]) {
            param.sample = dev_info_.channels[0]->audio_sample;
            param.audio_channels = dev_info_.channels[0]->audio_channels;
        }
    }
    sdk_stream_handle talk = nullptr;
    if (sdk_talk_open(my_id_, &param, &talk) != SDK_OK || !talk) {
        talk_ = talk_state::idle;
        presenter_->show_message(QStringLiteral("开启对讲失败"));
        return;
    }
    // A nonzero check closes the stream without a message and returns to idle.
    if (sdk_talk_check(talk) != 0) {
        sdk_talk_close(talk);
        talk_ = talk_state::idle;
        return;
    }
    talk_h_ = talk;
    // Listening is stopped for the talk and remembered, so talk_stop can reopen it.
    listen_before_talk_ = listening_;
    if (listening_) handle_listen(false);  // listening pauses while talking
    std::weak_ptr<player_engine> weak = weak_from_this();
    // The recorder callback holds only a weak reference, so microphone data arriving after the
    // engine is gone is dropped.
    recorder_ = std::make_unique<QVAudioRecorder>([weak](const void* pcm, int bytes) {
        if (auto e = weak.lock()) e->on_microphone(pcm, bytes);
    });
    recorder_->start();
    presenter_->start_speak_prompt();
}

void player_engine::on_microphone(const void* pcm, int bytes) {
    if (!pcm || bytes < 1) return;
    // talk_h_ is read once per buffer. After talk_stop exchanges it to null, later microphone
    // buffers are dropped here.
    sdk_stream_handle talk = talk_h_;
    sdk_audio_codec_handle codec;
    {
        std::lock_guard lock(audio_lock_);
        codec = talk_codec_;
    }
    if (!talk || !codec) return;
    char encoded[k_talk_encode_bytes] = {};
    // length starts as the buffer size and comes back as the encoded size, which becomes the frame
    // length.
    int length = k_talk_encode_bytes;
    if (sdk_audio_codec_encode(codec, encoded, &length, static_cast<const char*>(pcm), bytes,
                               k_voice_sample_rate) != 0)
        return;
    _FRAME_DATA frame{};
    frame.head.channel = 0;
    frame.head.frame_type = k_talk_frame_type;
    frame.length = static_cast<uint32_t>(length);
    frame.data = encoded;
    sdk_talk_send(talk, &frame);
}

void player_engine::talk_stop() {
    talk_state expected = talk_state::pending;  // released before the open began
    // Handles a release before the delayed start ran: moving pending to idle makes talk_start give
    // up.
    if (talk_.compare_exchange_strong(expected, talk_state::idle)) return;
    if (talk_ != talk_state::talking) return;
    // While the state is stopping, speak presses show the exiting-talk message, until idle is set
    // below.
    talk_ = talk_state::stopping;
    presenter_->stop_speak_prompt();
    sdk_stream_handle talk = talk_h_.exchange(nullptr);
    // The recorder is stopped and speak re-enabled only when the SDK stop succeeds. The stream is
    // closed and the state returns to idle either way.
    if (sdk_talk_stop(talk) == 0) {
        if (recorder_) recorder_->stop();
        recorder_.reset();
        presenter_->set_button_enabled(player_button::speak, true);
    }
    sdk_talk_close(talk);
    talk_ = talk_state::idle;
    const bool resume_listening = listen_before_talk_;
    listen_before_talk_ = false;
    // handle_listen is called directly because talk_stop already runs on the control queue.
    if (resume_listening) handle_listen(true);
}

}  // namespace qv::player
