// The frame function of the live streams and the display thread.

#include <pthread.h>

#include <QDebug>
#include <optional>

#include "app/live/player/QVAudioPlayer.h"
#include "app/live/player/audio_sizes.h"
#include "app/live/player/osd_frame.h"
#include "app/live/player/picture_image.h"
#include "app/live/player/player_engine.h"
#include "app/platform/clock.h"

namespace qv::player {

void player_engine::frame_fn(void* user, _FRAME_DATA* frame, unsigned error) {
    if (frame && frame->head.frame_type == k_osd_frame_type) {
        if (auto head = read_osd_head(static_cast<const uint8_t*>(frame->data), frame->length))
            qDebug().noquote() << QString::fromStdString(osd_log_text(*head));
    }
    if (error != 0 || !frame || !user) return;
    auto* u = static_cast<stream_user*>(user);
    player_engine* e = u->engine;
    if (e->recording_) {
        std::lock_guard lock(e->record_lock_);
        if (e->record_h_) {
            unsigned seconds = 0;
            if (sdk_local_record_write(e->record_h_, frame, &seconds) == SDK_OK)
                e->recorded_seconds_ = seconds;
        }
    }
    if (u->kind == 1)
        e->on_audio_frame(*frame);
    else
        e->on_video_frame(*frame);
}

void player_engine::on_video_frame(const _FRAME_DATA& frame) {
    if (!frame.data || frame.length < 1) return;
    // Nothing is decoded without the pictures it refers to: until the next
    // key frame the view keeps its last good picture.
    if (!key_gate_.admit(frame.head.frame_type)) return;
    // The ring lives as long as the engine; a full ring drops the frame, and
    // the frames after it wait for a key frame.
    if (!ring_.enqueue(frame.data, frame.length)) {
        key_gate_.restart();
        return;
    }
    {
        std::lock_guard lock(frame_mutex_);
        frame_pending_ = true;
    }
    frame_cv_.notify_one();
}

void player_engine::on_audio_frame(const _FRAME_DATA& frame) {
    const audio_sizes_t sizes = audio_sizes(audio_type_);
    if (sizes.decode_bytes <= 0 || !frame.data) return;
    std::shared_ptr<QVAudioPlayer> player;
    sdk_audio_codec_handle codec;
    {
        std::lock_guard lock(audio_lock_);
        player = audio_player_;
        codec = listen_codec_;
    }
    if (!player || !codec) return;
    std::vector<char> pcm(sizes.decode_bytes, 0);
    int length = sizes.decode_bytes;
    if (sdk_audio_codec_decode(codec, pcm.data(), &length, static_cast<const char*>(frame.data),
                               static_cast<int>(frame.length), k_voice_sample_rate) != 0)
        return;
    if (audio_type_ == 0 || audio_type_ == 4) qDebug("out_len:%d", length);
    if (length > 0) player->enqueueData(pcm.data(), length);
}

void player_engine::display_loop() {
    pthread_setname_np(pthread_self(), k_display_thread_name);
    // On the platform clock, counted from the first picture on: the connect
    // attempt's own cover covers the wait for it.
    std::optional<std::chrono::milliseconds> last_picture;
    bool stalled = false;
    while (is_running_) {
        sdk_yuv_handle picture = nullptr;
        bool had_frame = false;
        {
            std::lock_guard lock(video_lock_);
            int64_t length = 0;
            const void* data = ring_.dequeue(&length);
            if (data) {
                had_frame = true;
                if (decoder_ && sdk_video_decoder_decode(decoder_, data, static_cast<int>(length),
                                                         &picture) != SDK_OK)
                    picture = nullptr;
            }
        }
        if (!had_frame) {
            if (!stalled && last_picture &&
                qv::plat::clock().now() - *last_picture >= k_stall_cover_after) {
                stalled = true;
                presenter_->show_cover();
            }
            // An empty ring: sleep until the frame function or the stop wakes
            // the thread.
            std::unique_lock lock(frame_mutex_);
            frame_cv_.wait_for(lock, k_display_idle_wait,
                               [this] { return frame_pending_ || !is_running_; });
            frame_pending_ = false;
            continue;
        }
        if (!picture) continue;
        last_picture = qv::plat::clock().now();
        if (stalled) {
            stalled = false;
            presenter_->hide_cover();
        }
        YUV_PICTURE planes{};
        if (sdk_yuv_get_planes(picture, &planes) == SDK_OK) {
            if (snapshot_requested_.exchange(false)) {
                const QImage image = image_from_picture(picture);
                if (!image.isNull()) presenter_->save_snapshot(image);
            }
            {
                // Under the tap's lock: the screen clears the tap before its
                // capture goes.
                std::lock_guard lock(tap_lock_);
                if (tap_wants_ && tap_take_ && tap_wants_()) {
                    const QImage image = image_from_picture(picture);
                    if (!image.isNull()) tap_take_(image);
                }
            }
            if (is_running_) {
                std::lock_guard lock(video_lock_);
                presenter_->draw_picture(planes);
            }
        }
        sdk_yuv_release(picture);
    }
    std::lock_guard lock(video_lock_);
    presenter_->erase_picture();
}

}  // namespace qv::player
