// Pan-tilt-zoom, arming, the stream switch, snapshots, local recording and
// the connection-type title.

#include <QDateTime>
#include <QDebug>
#include <cstring>

#include "app/live/player/control_texts.h"
#include "app/live/player/node_text.h"
#include "app/live/player/player_engine.h"
#include "app/live/player/player_rights.h"
#include "app/live/player/record_file_name.h"

namespace qv::player {

// Nothing is sent while the picture is zoomed or the touch gave no direction. The lambda captures
// the vector by value, so the caller's vector may change right away.
void player_engine::touch_directions(const std::vector<int>& directions, bool zoomed) {
    if (zoomed || directions.empty()) return;
    // A corner sends two steps; one thread sends them in their order.
    in_background([directions](player_engine* e) { e->send_ptz(directions); });
}

void player_engine::send_ptz(const std::vector<int>& directions) {
    // When player_allows refuses the ptz right for this device actor and connection kind, the
    // whole touch is dropped.
    if (!player_allows(device_actor_, player_right::ptz, played_from_lan())) return;
    // One speed, read once, applies to every step. A zero direction is skipped, so {3, 0} sends
    // one command.
    const int speed = env_.ptz_speed();
    for (int direction : directions)
        if (direction != 0) sdk_device_ptz_control(my_id_, channel_id_, direction, speed);
}

void player_engine::defense_pressed() {
    // The button stays disabled until arm_or_disarm finishes on its background thread, so a second
    // press cannot start a second request meanwhile.
    presenter_->set_button_enabled(player_button::defense, false);
    in_background([](player_engine* e) { e->arm_or_disarm(); });
}

void player_engine::arm_or_disarm() {
    // armed_ and the image change only on SDK_OK. A failure shows no message, but the button is
    // enabled again either way.
    if (armed_) {
        if (sdk_device_disarm(my_id_, 0, nullptr) == SDK_OK) {
            presenter_->set_button_image(player_button::defense, "play page_button_arming_nor.png");
            presenter_->show_message(QStringLiteral("撤防成功"));
            armed_ = false;
        }
    } else if (sdk_device_arm(my_id_, 0, nullptr) == SDK_OK) {
        presenter_->set_button_image(player_button::defense, "play page_button_disarming_nor.png");
        presenter_->show_message(QStringLiteral("布防成功"));
        armed_ = true;
    }
    presenter_->set_button_enabled(player_button::defense, true);
}

void player_engine::switch_stream_pressed() {
    // A running recording stops first, because its parameters came from the stream that refresh is
    // about to close.
    if (left()) return;
    if (recording_) stop_recording();
    presenter_->set_progress("10%");
    presenter_->set_button_enabled(player_button::back, false);
    presenter_->show_cover();
    // A value of 2 becomes 1, and any other value becomes 2. refresh then queues a close and a
    // connect that use the new value.
    code_stream_ = code_stream_ == 2 ? 1 : 2;
    refresh();
}

void player_engine::snapshot_pressed() {
    // This only raises the flag; no picture is captured here.
    snapshot_requested_ = true;
}

void player_engine::record_pressed() {
    // Recording waits for the device information, since its serial and name go into the recorder's
    // parameters.
    if (!dev_info_valid_) return;
    if (recording_) {
        stop_recording();
        return;
    }
    // recording_ is set only after the recorder opened, so a failed start leaves the button
    // unselected.
    if (!start_recording()) {
        presenter_->show_message(QStringLiteral("开启录像失败"));
        return;
    }
    recording_ = true;
    presenter_->set_button_selected(player_button::record, true);
    presenter_->start_record_prompt();
}

bool player_engine::start_recording() {
    QString name;
    {
        std::lock_guard lock(lan_mutex_);
        name = device_name_;
    }
    const QString file =
        record_file_name(env_.local_video_dir(), QDateTime::currentDateTime(), name);
    const QByteArray utf8 = file.toUtf8();
    qDebug("file_name=%s\n", utf8.constData());
    _LOCAL_RECORD_PARAM param{};
    // The name and its terminating zero must fit. For example, a 40-byte path needs 41 bytes.
    // Since param was zeroed, copying utf8.size() bytes keeps the terminator.
    if (utf8.size() >= static_cast<qsizetype>(sizeof param.file_name)) return false;
    std::memcpy(param.file_name, utf8.constData(), utf8.size());
    {
        std::lock_guard lock(info_mutex_);
        param.video_fmt = video_res_.encoding;
        param.video_fps = video_res_.fps;
        param.video_width = video_res_.width;
        param.video_height = video_res_.height;
        // The audio fields stay zero unless listening.
        if (listening_) {
            param.audio_fmt = audio_res_.type;
            param.audio_channel = audio_res_.audio_channels;
            param.audio_sample = audio_res_.sample;
        }
        // Each copy stops one byte short of its destination in a zeroed struct, so both fields
        // stay terminated.
        std::strncpy(param.device_sn, dev_info_.sn,
                     std::min(sizeof param.device_sn - 1, sizeof dev_info_.sn));
        std::strncpy(param.device_name, dev_info_.name, sizeof param.device_name - 1);
    }
    param.record_type = 0;
    sdk_local_record_handle recorder = nullptr;
    // On failure record_h_ is left untouched and no key frame is requested.
    if (sdk_local_record_open(&param, &recorder) != SDK_OK || !recorder) return false;
    {
        std::lock_guard lock(record_lock_);
        record_h_ = recorder;
    }
    recorded_seconds_ = 0;
    // The file should start at a key frame; the camera answers the request,
    // so it goes on the queue, where the stream cannot close meanwhile.
    post(op_kind::opens, [this] {
        if (sdk_stream_handle video = video_h_) sdk_video_request_iframe(video);
    });
    return true;
}

void player_engine::stop_recording() {
    // The handle is closed and cleared under record_lock_, so a recorder is closed at most once.
    recording_ = false;
    {
        std::lock_guard lock(record_lock_);
        if (record_h_) sdk_local_record_close(record_h_);
        record_h_ = nullptr;
    }
    presenter_->set_button_selected(player_button::record, false);
    presenter_->stop_record_prompt();
}

void player_engine::show_connect_type() {
    in_background([](player_engine* e) {
        const QVNodeRef node = e->node();
        // The local-network entry's name is used when there is no node or its connect name is
        // empty.
        QString name = node ? node_connect_name(node.node) : QString();
        if (name.isEmpty()) {
            std::lock_guard lock(e->lan_mutex_);
            name = e->lan_entry_.name;
        }
        unsigned path = 0;
        // The title changes only when the connection-type query succeeds.
        if (sdk_device_get_connect_type(e->my_id_, &path) == SDK_OK)
            e->presenter_->set_title(connect_type_title(name, path));
    });
}

}  // namespace qv::player
