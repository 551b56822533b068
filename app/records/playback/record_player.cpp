/*
 * Plays a recording on three kinds of thread: calls from the view queue closures for one control
 * thread, SDK callbacks push video into a ring and decode sound on the spot, and one display loop
 * decodes and draws pictures from the ring. An opening reports the total, starts sound once and
 * then the display loop if needed. An end-of-file frame, or a position equal to the total, queues
 * a single finish that closes the streams and reports the end. Leaving stops the control thread,
 * closes the streams, joins the loop and only then frees the ring, decoder and codecs.
 */
#include "app/records/playback/record_player.h"

#include <cstring>
#include <vector>

#include "app/records/playback/playback_sound_table.h"

namespace qv::app {

namespace {

// The decoder of recorded video: H.264.
constexpr int k_video_codec = 1;
// Remote playback: by file, all frame kinds.
constexpr int32_t k_play_by_file = 1;
constexpr int32_t k_all_frames = 0;
// Frame kinds of both paths: 0 and 1 video; local sound kinds, remote sound
// types (8 and 10 are not decoded); remote types above 12 are unknown.
constexpr int k_last_remote_type = 12;
bool is_video(int kind) {
    return kind == 0 || kind == 1;
}
bool is_local_sound(int kind) {
    switch (kind) {
        case 2:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 11:
        case 12:
            return true;
        default:
            return false;
    }
}
// A picture is drawn at most this often.
constexpr std::chrono::milliseconds k_draw_pace{10};

template <std::size_t N>
bool put_path(char (&dst)[N], const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The last byte is kept for the terminator, so with N of 8 a 7-byte text fits and an 8-byte
    // one is refused; an embedded zero byte is refused because it would end the C string early.
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) > N - 1 || bytes.contains('\0'))
        return false;
    std::memcpy(dst, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    dst[bytes.size()] = '\0';
    return true;
}

}  // namespace

RecordPlayer::RecordPlayer(RecordPlayerHooks hooks, std::chrono::milliseconds open_pause)
    : hooks_(std::move(hooks)), open_pause_(open_pause) {
    sdk_video_decoder_open(k_video_codec, &decoder_);
    // The thread starts in the body, so every member already exists when it runs its first
    // operation.
    control_ = std::thread([this] { control_run(); });
}

RecordPlayer::~RecordPlayer() {
    leave();
}

void RecordPlayer::post(std::function<void()> op) {
    {
        std::lock_guard<std::mutex> g(control_lock_);
        // Once leave has set quit_, new operations are dropped, so calls on a leaving player have
        // no effect.
        if (quit_) return;
        ops_.push_back(std::move(op));
    }
    control_wake_.notify_all();
}

void RecordPlayer::control_run() {
    for (;;) {
        std::function<void()> op;
        {
            std::unique_lock<std::mutex> l(control_lock_);
            control_wake_.wait(l, [&] { return quit_ || !ops_.empty(); });
            if (quit_) return;
            op = std::move(ops_.front());
            ops_.pop_front();
        }
        // The operation runs without control_lock_ held: openings call pause_or_quit, which takes
        // that lock, and an operation may post further work.
        op();
    }
}

bool RecordPlayer::pause_or_quit(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> l(control_lock_);
    // Waits up to d but wakes early when leave sets quit_ and notifies; true only when quitting,
    // so an opening is abandoned instead of sitting out its pause.
    return control_wake_.wait_for(l, d, [&] { return quit_.load(); });
}

void RecordPlayer::start_local(const QString& path) {
    // Set on the caller's thread before queuing, so a seek made right after already sees a local
    // recording and is ignored.
    local_ = true;
    post([this, path] {
        path_ = path;
        open_local();
    });
}

void RecordPlayer::start_remote(sdk_device_handle session, const QVRecordVideoObject& recording,
                                int64_t at_second) {
    local_ = false;
    post([this, session, recording, at_second] {
        session_ = session;
        recording_ = recording;
        open_remote(at_second);
    });
}

void RecordPlayer::seek(int64_t second) {
    if (local_) return;
    post([this, second] {
        // The old stream is closed before the ring is emptied, so no old frame can land after the
        // reset; clearing cover_hidden_ makes the next picture fire first_picture again.
        close_streams();
        {
            std::lock_guard<std::mutex> g(lock_);
            ring_.reset();
            cover_hidden_ = false;
            paused_ = false;
        }
        open_remote(second);
    });
}

void RecordPlayer::pause() {
    post([this] {
        {
            std::lock_guard<std::mutex> g(lock_);
            paused_ = true;
        }
        std::lock_guard<std::mutex> s(stream_lock_);
        if (local_handle_) sdk_local_playback_pause(local_handle_);
        if (remote_handle_) sdk_playback_pause(remote_handle_);
    });
}

void RecordPlayer::resume() {
    post([this] {
        {
            std::lock_guard<std::mutex> g(lock_);
            paused_ = false;
        }
        // The display loop's wait depends on paused_, so it has to be woken here; otherwise it
        // would sleep until the next pushed frame.
        frames_wake_.notify_all();
        std::lock_guard<std::mutex> s(stream_lock_);
        if (local_handle_) sdk_local_playback_resume(local_handle_);
        if (remote_handle_) sdk_playback_resume(remote_handle_);
    });
}

void RecordPlayer::play_again() {
    post([this] {
        // at_end_ is set only by finish_at_end and cleared by the next opening, so a replay asked
        // for during playback does nothing.
        if (!at_end_) return;
        {
            std::lock_guard<std::mutex> g(lock_);
            ring_.reset();
            cover_hidden_ = false;
            paused_ = false;
        }
        if (local_)
            open_local();
        else
            open_remote(0);
    });
}

void RecordPlayer::open_local() {
    if (pause_or_quit(open_pause_)) return;
    std::memset(&local_record_, 0, sizeof local_record_);
    // A path the record cannot hold whole is refused, never cut.
    if (!put_path(local_record_.file_name, path_)) return;
    sdk_local_playback_handle handle = nullptr;
    if (sdk_local_playback_open(&local_record_, &handle, PLAYBACK_MODE_PUSH) != 0 || !handle)
        return;
    // Integer division drops the remainder: a time_cost of 61500 gives a total of 61.
    const int64_t total = static_cast<int64_t>(local_record_.time_cost / 1000);
    total_ = total;
    at_end_ = false;
    finishing_ = false;
    if (hooks_.total) hooks_.total(total);
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!ring_.created()) ring_.create();
    }
    const PlaybackSound sound = playback_sound(local_record_.audio_fmt);
    {
        std::lock_guard<std::mutex> g(sound_lock_);
        local_sound_bytes_ = sound.local_decode_bytes;
        if (!local_audio_) sdk_audio_codec_open(local_record_.audio_fmt, &local_audio_);
    }
    start_sound(static_cast<int>(local_record_.audio_sample), sound.channels, sound.local_primer);
    {
        std::lock_guard<std::mutex> s(stream_lock_);
        // The handle is stored under stream_lock_ before the receiver is set, so if setting it or
        // starting fails, close_streams stops and closes it like any open stream.
        local_handle_ = handle;
    }
    if (sdk_local_playback_set_receiver(handle, &RecordPlayer::local_frame, this) != 0 ||
        sdk_local_playback_start(handle) != 0) {
        close_streams();
        return;
    }
    ensure_display_loop();
}

void RecordPlayer::open_remote(int64_t at_second) {
    _PLAYBACK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.channel = recording_.channelId.toInt();
    param.play_mode = k_play_by_file;
    const QByteArray name = recording_.fileName.toUtf8();
    // The name must leave room for the terminating zero that the memset supplied; a name too long
    // returns before any attempt and shows no message.
    if (name.size() >= static_cast<qsizetype>(sizeof param.file_name)) return;
    std::memcpy(param.file_name, name.constData(), static_cast<std::size_t>(name.size()));
    param.play_time = at_second;
    param.frame_type = k_all_frames;
    param.callback = &RecordPlayer::remote_frame;
    param.user = this;

    // Frames may flow as soon as the opening succeeds, before the check: the
    // ring is there first, or the first key frame is dropped.
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!ring_.created()) ring_.create();
    }
    sdk_stream_handle handle = nullptr;
    // One attempt plus k_remote_open_retries, each after the pause: with 3 retries and 1 s that is
    // four attempts over at least four seconds before the failure message.
    for (int attempt = 0;; ++attempt) {
        if (pause_or_quit(open_pause_)) return;
        std::memset(&remote_res_, 0, sizeof remote_res_);
        handle = nullptr;
        if (sdk_playback_open(session_, &param, &remote_res_, &handle) == 0 && handle) break;
        if (attempt >= k_remote_open_retries) {
            if (hooks_.message) hooks_.message(QStringLiteral("打开远程录像视频文件失败"));
            return;
        }
    }
    // A recording with deviceRecordType 1 takes the fixed 1800 seconds instead of the length the
    // device reports.
    const int64_t total = recording_.deviceRecordType == 1
                              ? k_recorder_recording_seconds
                              : static_cast<int64_t>(remote_res_.continuous_time);
    total_ = total;
    at_end_ = false;
    finishing_ = false;
    if (hooks_.total) hooks_.total(total);
    const PlaybackSound sound = playback_sound(remote_res_.audio_format);
    {
        std::lock_guard<std::mutex> g(sound_lock_);
        if (!remote_audio_) sdk_audio_codec_open(remote_res_.audio_format, &remote_audio_);
    }
    // start_sound acts only the first time, so after a seek or a replay the output keeps the rate
    // and channels of the first opening.
    start_sound(static_cast<int>(remote_res_.audio_sample), sound.channels, sound.remote_primer);
    {
        std::lock_guard<std::mutex> s(stream_lock_);
        remote_handle_ = handle;
    }
    if (sdk_playback_check(handle) != 0) {
        close_streams();
        return;
    }
    ensure_display_loop();
}

void RecordPlayer::start_sound(int sample_rate, int channels, int primer) {
    std::lock_guard<std::mutex> g(sound_lock_);
    if (sound_started_) return;
    sound_started_ = true;
    if (hooks_.sound_start) hooks_.sound_start(sample_rate, channels, primer);
}

void RecordPlayer::close_streams() {
    std::lock_guard<std::mutex> s(stream_lock_);
    if (local_handle_) {
        sdk_local_playback_stop(local_handle_);
        sdk_local_playback_close(local_handle_);
        local_handle_ = nullptr;
    }
    if (remote_handle_) {
        sdk_playback_stop(remote_handle_);
        sdk_playback_close(remote_handle_);
        remote_handle_ = nullptr;
    }
}

void RecordPlayer::request_finish() {
    // exchange lets only the first end signal queue a finish even when several arrive from the
    // player thread; the next opening clears finishing_.
    if (finishing_.exchange(true)) return;
    post([this] { finish_at_end(); });
}

void RecordPlayer::finish_at_end() {
    close_streams();
    // Set after the close so a later play_again on this same thread sees it; the final position
    // sent equals the total.
    at_end_ = true;
    if (hooks_.position) hooks_.position(total_.load());
    if (hooks_.ended) hooks_.ended();
}

void RecordPlayer::ensure_display_loop() {
    std::lock_guard<std::mutex> g(lock_);
    // Once started, the loop stays joinable until leave joins it, so later openings reuse it and
    // loops_started_ never exceeds one.
    if (display_.joinable()) return;
    loops_started_.fetch_add(1);
    display_ = std::thread([this] { display_run(); });
}

void RecordPlayer::display_run() {
    for (;;) {
        sdk_yuv_handle picture = nullptr;
        {
            std::unique_lock<std::mutex> l(lock_);
            frames_wake_.wait(l, [&] { return quit_ || (!paused_ && !ring_.empty()); });
            if (quit_) break;
            const char* data = nullptr;
            int length = 0;
            // The popped bytes live in the ring's slot only until the next pop, so they are
            // decoded here while lock_ is still held.
            if (!ring_.pop(&data, &length)) continue;
            if (sdk_video_decoder_decode(decoder_, data, length, &picture) != 0 || !picture) {
                picture = nullptr;
                continue;
            }
            YUV_PICTURE planes;
            std::memset(&planes, 0, sizeof planes);
            if (sdk_yuv_get_planes(picture, &planes) == 0) {
                if (!cover_hidden_) {
                    cover_hidden_ = true;
                    if (hooks_.first_picture) hooks_.first_picture();
                }
                if (hooks_.draw) hooks_.draw(planes);
            }
        }
        sdk_yuv_release(picture);
        std::unique_lock<std::mutex> l(lock_);
        // The 10 ms wait between pictures caps drawing at about 100 a second; leave cuts it short.
        frames_wake_.wait_for(l, k_draw_pace, [&] { return quit_.load(); });
    }
    std::lock_guard<std::mutex> g(lock_);
    if (hooks_.clear) hooks_.clear();
}

void RecordPlayer::push_video(const void* data, int length) {
    {
        std::lock_guard<std::mutex> g(lock_);
        ring_.push(data, length);  // a full ring drops the frame
    }
    frames_wake_.notify_all();
}

void RecordPlayer::decode_sound(sdk_audio_codec_handle codec, int bytes, const char* frame,
                                int length) {
    if (!codec || bytes <= 0 || !frame) return;
    // produced goes in as the buffer size and comes back as the bytes written; a zero result or
    // one larger than the buffer is not passed on.
    std::vector<char> out(static_cast<std::size_t>(bytes), 0);
    int produced = bytes;
    if (sdk_audio_codec_decode(codec, out.data(), &produced, frame, length,
                               k_playback_decode_rate) != 0)
        return;
    if (produced > 0 && produced <= bytes && hooks_.sound_data)
        hooks_.sound_data(out.data(), produced);
}

void RecordPlayer::local_frame(void* user, _PLAYBACK_FRAME* frame) {
    auto* self = static_cast<RecordPlayer*>(user);
    if (!frame) return;
    // The player's end of file: one frame of zeroes. The position moves to
    // the end and the playback finishes.
    if (frame->kind == 0 && frame->length == 0 && frame->timestamp == 0) {
        self->request_finish();
        return;
    }
    if (is_video(frame->kind)) {
        if (!frame->data || frame->length <= 0) return;
        // Timestamps are in milliseconds: a frame at 61999 reports second 61, and with a total of
        // 61 it queues the finish.
        const int64_t at = static_cast<int64_t>(frame->timestamp / 1000);
        self->push_video(frame->data, frame->length);
        if (self->hooks_.position) self->hooks_.position(at);
        // The total_ > 0 test keeps a zero total from finishing at the first frame, whose second
        // is 0.
        if (self->total_ > 0 && at == self->total_) self->request_finish();
        return;
    }
    if (is_local_sound(frame->kind)) {
        std::lock_guard<std::mutex> g(self->sound_lock_);
        self->decode_sound(self->local_audio_, self->local_sound_bytes_, frame->data,
                           frame->length);
    }
}

void RecordPlayer::remote_frame(void* user, bool flag, _FRAME_DATA* frame, unsigned error) {
    auto* self = static_cast<RecordPlayer*>(user);
    if (error != 0 || flag || !frame) return;
    const int type = frame->head.frame_type;
    // The end of the recording: a record of zeroes.
    if (type == 0 && frame->length == 0) {
        self->request_finish();
        return;
    }
    if (type > k_last_remote_type) return;
    if (is_video(type)) {
        if (!frame->data || frame->length == 0) return;
        // The first remote video frame's time becomes the origin: a frame 5000 ms after it reports
        // second 5.
        if (!self->have_first_remote_.exchange(true)) self->first_remote_ms_ = frame->head.time;
        const int64_t at = (static_cast<int64_t>(frame->head.time) -
                            static_cast<int64_t>(self->first_remote_ms_)) /
                           1000;
        self->push_video(frame->data, static_cast<int>(frame->length));
        if (self->hooks_.position) self->hooks_.position(at);
        if (self->total_ > 0 && at == self->total_) self->request_finish();
        return;
    }
    const int bytes = remote_sound_decode_bytes(type);
    if (bytes == 0) return;
    std::lock_guard<std::mutex> g(self->sound_lock_);
    self->decode_sound(self->remote_audio_, bytes, static_cast<const char*>(frame->data),
                       static_cast<int>(frame->length));
}

void RecordPlayer::leave() {
    // The first call does the work; later calls, including the destructor's, return at once.
    if (left_.exchange(true)) return;
    {
        std::lock_guard<std::mutex> g(control_lock_);
        quit_ = true;
        // Queued openings and seeks are discarded; the control thread returns at its next check of
        // quit_.
        ops_.clear();
    }
    control_wake_.notify_all();
    if (control_.joinable()) control_.join();
    close_streams();  // no frame arrives after this
    {
        // Taking lock_ after quit_ is set means the display loop either has yet to test its
        // predicate and will see quit_, or is already waiting and receives the notify, so the
        // wake-up cannot be lost.
        std::lock_guard<std::mutex> g(lock_);  // quit_ is read under this lock too
    }
    frames_wake_.notify_all();
    if (display_.joinable()) display_.join();
    {
        std::lock_guard<std::mutex> g(lock_);
        // The ring and decoder are freed only after the join, because the display loop reads both.
        ring_.release();
        if (decoder_) sdk_video_decoder_close(decoder_);
        decoder_ = nullptr;
    }
    std::lock_guard<std::mutex> g(sound_lock_);
    if (sound_started_ && hooks_.sound_stop) hooks_.sound_stop();
    if (local_audio_) sdk_audio_codec_close(local_audio_);
    if (remote_audio_) sdk_audio_codec_close(remote_audio_);
    local_audio_ = remote_audio_ = nullptr;
}

}  // namespace qv::app
