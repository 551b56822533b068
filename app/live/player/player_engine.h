#pragma once
// The live player's engine: one camera (a tree node or a local-network
// entry) and one channel. It logs in to the device, opens the live video with
// a frame function that fills a ring, decodes the ring on a display thread of
// its own and has its screen draw each picture, runs the controls
// (listening, talk, pan-tilt-zoom, arming, stream switch, snapshot, local
// recording, swiping) and closes every stream and device session when the
// player is left or the application goes to the background.
//
//   UI thread           control queue                display thread     SDK threads
//   connect, refresh,   (one op at a time, in
//   swipe, switch,  --> order, on a background
//   alert answer,       thread): connect attempt
//   listen, talk,       (login, decoder, video
//   go_back,            open/start, display start),
//   background          close, listen on/off, talk   ring -> decode ->  frame_fn -> ring,
//                       open/stop, key-frame request draw (video_lock_) sound, recording
//   arming, ptz,    --> a background thread each; they only read the session handle
//   connection type
//
// Every piece of connection state (session, streams, decoder, display
// thread, device information, listening, talk) belongs to the control queue:
// only its ops change it, so a close never overlaps a connect, a listen or a
// talk. Leaving is one decision, taken under state_lock_ together with the
// queueing: once left_ is set no op that opens anything is queued any more,
// and the close queued with it runs after every op queued before. The UI
// thread only queues, posts and reads flags; it never waits for an op.
//
// The engine is shared: every queued op and every background thread holds a
// reference, so its last release comes after its last op. Whatever it still
// holds then (an engine released without a close) is stopped, closed and
// logged out by its destructor.
//
// Lock order: state_lock_ is never held while calling out. video_lock_ ->
// the ring's own lock, and video_lock_ -> the presenter's drawing; tap_lock_
// -> the capture's own lock. info_mutex_, audio_lock_, record_lock_,
// lan_mutex_, node_mutex_ and frame_mutex_ are taken alone.
//
// The camera's node is held with its tree (QVNodeRef): a new sign-in that
// replaces the session's tree leaves the player's node readable, and the
// player goes on with its camera.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/live/common/QVLoginExID.h"
#include "app/live/player/key_frame_gate.h"
#include "app/live/player/lan_device_entry.h"
#include "app/live/player/player_environment.h"
#include "app/live/player/player_presenter.h"
#include "app/live/player/player_ring.h"
#include "app/live/player/swipe_search.h"
#include "app/shell/core/QVTree.h"
#include "sdk/sdk.h"

namespace qv::player {

class QVAudioPlayer;
class QVAudioRecorder;

// The ring of the live video: 120 slots of 2048 bytes (a slot grows for a
// larger frame and keeps its size).
inline constexpr int k_video_ring_slots = 120;
inline constexpr int k_video_ring_slot_bytes = 2048;
// The display thread sleeps on an empty ring until a frame arrives or this
// long has passed (every enqueue and every stop wakes it; the time-out lets
// it notice a stalled stream).
inline constexpr std::chrono::milliseconds k_display_idle_wait{200};
// No picture for this long while the stream is open: the cover with its
// turning image comes back, so the user sees the stream is being recovered
// rather than a frozen picture. A camera sends several pictures a second and
// a key frame every few seconds even at its lowest rate, so a gap this long
// is a lost stream, not a slow one.
inline constexpr std::chrono::milliseconds k_stall_cover_after{3000};
// The display thread's name, as top and a debugger show it. Linux keeps 15
// characters and refuses a longer name outright.
inline constexpr char k_display_thread_name[] = "live display";
static_assert(sizeof k_display_thread_name <= 16);
// The device login for a tree node: login type 0, connect policy 4, all
// three paths (direct, NAT traversal, relay).
inline constexpr _DEVICE_CONNECT_PARAM k_node_connect_param{0, 4, 7};
// Cameras on the local network expect this built-in guest login.
inline constexpr const char* k_lan_user = "guest";
inline constexpr const char* k_lan_password = "";
// Decoder codec of the live video (H.264).
inline constexpr int k_video_codec = 1;
// Talk goes up as Speex (audio type 2) in frames of this type.
inline constexpr int k_talk_audio_type = 2;
inline constexpr int k_talk_frame_type = 6;
inline constexpr int k_talk_encode_bytes = 320;
// Sample rate the camera's sound is decoded and the microphone encoded at.
inline constexpr int k_voice_sample_rate = 8000;

class player_engine : public std::enable_shared_from_this<player_engine> {
public:
    static std::shared_ptr<player_engine> create(std::shared_ptr<player_presenter> presenter,
                                                 player_environment env);
    ~player_engine();
    player_engine(const player_engine&) = delete;
    player_engine& operator=(const player_engine&) = delete;

    // What the opening screen sets before connect().
    void set_device_actor(int64_t mask) { device_actor_ = mask; }
    void set_node(const QVNodeRef& node);
    void set_channel(int channel) { channel_id_ = channel; }
    void set_lan_entry(const lan_device_entry& entry, std::vector<lan_device_entry> all);
    // Every entry of the local-network list, for swiping.
    void set_lan_entry_list(std::vector<lan_device_entry> all);

    bool played_from_lan() const;
    int channel() const { return channel_id_; }
    int code_stream() const { return code_stream_; }
    QVNodeRef node() const;

    // Picks the stream from the network (the Wi-Fi main stream, else the sub
    // stream) and tells the screen whether to show the cellular label. A
    // player that plays keeps the stream it plays, the one the user may have
    // switched to.
    void check_network_status();
    // Queues a connect attempt for channel (the player's own node or entry),
    // unless the player plays already: a screen shown again over its running
    // stream goes on with it. A second stream would feed the same ring and
    // decoder, the two interleaved, and the first would never be closed.
    void connect(int channel);
    // Queues a close and a new connect attempt to the current channel.
    void refresh();
    // Closes every stream, the recording, the decoder and the device
    // sessions on the control queue and returns when that is done; the
    // player can connect again afterwards. It waits for the queue, so it is
    // for background threads and tests, never for the UI thread or an op.
    void close();
    // The back button: stops a recording, leaves and closes for good.
    void go_back();
    // The application resigns active or enters the background: close for
    // good and leave. A second call does nothing.
    void stop_for_background();
    // The network alert's answer: 0 reconnect, anything else leave.
    void network_alert_answered(int index);

    // Controls (UI thread; the blocking work goes to the control queue or a
    // background thread).
    void listen_pressed();
    void speak_pressed();
    void speak_released();
    void defense_pressed();
    void switch_stream_pressed();
    void snapshot_pressed();
    // The shop-patrol capture: while wants() holds, the display thread hands
    // each decoded picture to take(). Setting empty functions waits for a
    // call in progress, so the capture may go right after.
    void set_picture_tap(std::function<bool()> wants, std::function<void(const QImage&)> take);
    void record_pressed();
    // A touch of the picture: the directions in order, sent on one
    // background thread. Ignored while zoomed.
    void touch_directions(const std::vector<int>& directions, bool zoomed);
    // The title with the session's connection path (asked off the UI thread).
    void show_connect_type();
    // left: next camera or channel; right: previous. Stops a running
    // recording first. While zoomed it does nothing at all.
    void swipe(bool left, bool zoomed);

    // The album's answer to a saved snapshot: the text key of the message.
    static QString snapshot_saved_key(int error);

    // State the screen reads.
    bool recording() const { return recording_; }
    unsigned recorded_seconds() const { return recorded_seconds_; }
    bool listening() const { return listening_; }
    bool armed() const { return armed_; }
    bool running() const { return is_running_; }
    bool has_device_info() const { return dev_info_valid_; }

    // The SDK's frame function of the live video and audio.
    static void frame_fn(void* user, _FRAME_DATA* frame, unsigned error);
    // A microphone buffer of the talk recorder (its thread).
    void on_microphone(const void* pcm, int bytes);

private:
    player_engine(std::shared_ptr<player_presenter> presenter, player_environment env);

    struct stream_user {
        player_engine* engine;
        int kind;  // 0 video, 1 audio
    };

    // The control queue. post() refuses an op that opens something once the
    // player is left; leave() decides leaving and queues the final close in
    // one step, and answers false when the player was already left.
    enum class op_kind { opens, closes };
    bool post(op_kind kind, std::function<void()> op);
    bool leave();
    bool left() const;
    void run_ops();
    // Runs fn on a new background thread holding a reference of the engine.
    void in_background(std::function<void(player_engine*)> fn);

    // Ops of the control queue.
    void connect_now(int channel);
    void attempt(int channel);
    void close_now();
    void connection_failed();
    void after_stream_started();
    bool read_device_info();
    void handle_listen(bool on);
    void talk_start();
    void talk_stop();
    void swipe_now(bool left);
    void swipe_tree(bool left);
    void swipe_lan(bool left);
    void refresh_device(int position);

    void show_title();
    void set_buttons_from_actor();
    void set_defence_button_state();
    void reset_stream_state();

    void on_video_frame(const _FRAME_DATA& frame);
    void on_audio_frame(const _FRAME_DATA& frame);
    void start_display_thread();
    void display_loop();
    void stop_display_thread();
    void stop_listening();

    void send_ptz(const std::vector<int>& directions);
    void arm_or_disarm();
    bool start_recording();
    void stop_recording();

    std::shared_ptr<player_presenter> presenter_;
    player_environment env_;

    // The control queue and the decision to leave.
    mutable std::mutex state_lock_;
    std::deque<std::function<void()>> ops_;
    bool ops_running_ = false;
    bool left_ = false;  // left for good: nothing opens any more

    // Set by the opener (UI thread) and by swiping (the queue).
    std::atomic<int64_t> device_actor_{0};
    mutable std::mutex node_mutex_;
    QVNodeRef node_;
    std::atomic<int> channel_id_{0};
    mutable std::mutex lan_mutex_;
    lan_device_entry lan_entry_;
    std::vector<lan_device_entry> lan_list_;
    QString device_name_;  // of the current connection, for recording files

    std::atomic<int> code_stream_{2};
    std::atomic<bool> reconnect_{true};  // the next failure is retried silently

    // Owned by the control queue. my_id_, video_h_ and talk_h_ are atomic
    // copies that the controls and the microphone read.
    std::vector<std::unique_ptr<QVLoginExID>> sessions_;
    std::atomic<sdk_device_handle> my_id_{nullptr};
    std::atomic<sdk_stream_handle> video_h_{nullptr};
    sdk_stream_handle audio_h_ = nullptr;
    std::atomic<sdk_stream_handle> talk_h_{nullptr};
    std::thread display_;
    std::unique_ptr<QVAudioRecorder> recorder_;
    bool listen_before_talk_ = false;

    // Written by the queue, read by recording starts and talk opens.
    std::mutex info_mutex_;
    _OPEN_VIDEO_RES video_res_{};
    _OPEN_AUDIO_RES audio_res_{};
    _DEVICE_INFO dev_info_{};
    std::atomic<bool> dev_info_valid_{false};
    std::atomic<int> audio_type_{1};

    // video_lock_ serialises the ring's reset against the display thread's
    // dequeue, decoding against the decoder's close, and drawing.
    std::mutex video_lock_;
    sdk_decoder_handle decoder_ = nullptr;
    player_ring ring_{k_video_ring_slots, k_video_ring_slot_bytes};
    // What enters the ring: each connection's decoder is new, and a frame
    // the full ring dropped leaves a hole, so the ring takes frames from the
    // next key frame on. The frame function's; the close makes it anew once
    // the stream is gone.
    key_frame_gate key_gate_;

    // Wakes the display thread: set by every enqueue and by the stop.
    std::mutex frame_mutex_;
    std::condition_variable frame_cv_;
    bool frame_pending_ = false;
    std::atomic<bool> is_running_{false};

    // Listening: the audio player and the decoder the frame function uses.
    std::mutex audio_lock_;
    std::shared_ptr<QVAudioPlayer> audio_player_;
    sdk_audio_codec_handle listen_codec_ = nullptr;  // made once
    sdk_audio_codec_handle talk_codec_ = nullptr;    // made once
    std::atomic<bool> listening_{false};

    // Talk: idle -> pending (the 1 s hold) -> talking (opening or open) ->
    // stopping -> idle. The UI thread moves idle <-> pending; the queue the
    // rest.
    enum class talk_state { idle, pending, talking, stopping };
    std::atomic<talk_state> talk_{talk_state::idle};
    std::atomic<qint64> talk_pressed_ms_{0};

    std::atomic<bool> armed_{false};
    std::atomic<bool> snapshot_requested_{false};
    // The shop-patrol tap, called by the display thread under tap_lock_.
    std::mutex tap_lock_;
    std::function<bool()> tap_wants_;
    std::function<void(const QImage&)> tap_take_;

    // Local recording: the write of the frame function never overlaps the
    // close.
    std::mutex record_lock_;
    sdk_local_record_handle record_h_ = nullptr;
    std::atomic<bool> recording_{false};
    std::atomic<unsigned> recorded_seconds_{0};

    stream_user video_user_{this, 0};
    stream_user audio_user_{this, 1};
};

}  // namespace qv::player
