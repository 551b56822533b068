#pragma once
// The engine of the record playback view: plays a local recording file or a
// recording kept on a device, hands decoded pictures, positions and sound to
// the view through hooks, and owns every thread and handle it uses.
//
//   view (UI)      control thread          display loop        SDK / player thread
//   start, seek,-> opens, seeks, pauses,   waits for frames,   frames -> ring,
//   pause, leave   closes streams          decodes, draws      end of file -> finish
//
// Operations from the view run in order on the control thread, so a seek, a
// pause and the leave never close the same stream twice. One display loop
// runs per player, from the first opening to the leave; it sleeps while the
// ring is empty or playback is paused. Leaving closes the streams (no frame
// arrives after a close), joins both threads and only then frees the ring,
// the decoders and the sound.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/records/playback/QVRecordVideoObject.h"
#include "app/records/playback/playback_ring.h"
#include "sdk/sdk.h"

namespace qv::app {

struct RecordPlayerHooks {
    // Any thread; the view hands them to the UI thread itself.
    std::function<void(int64_t seconds)> total;
    std::function<void(int64_t seconds)> position;
    std::function<void()> ended;          // played to the end: the play button returns
    std::function<void()> first_picture;  // of an opening: the cover goes
    std::function<void(const QString&)> message;
    // The display loop's thread, with the player's lock held: draw the
    // planes (valid only during the call).
    std::function<void(const YUV_PICTURE& planes)> draw;
    std::function<void()> clear;  // the loop ends: paint black
    // Sound output: started once per player, fed from frame threads.
    std::function<void(int sample_rate, int channels, int primer_bytes)> sound_start;
    std::function<void(const char* pcm, int length)> sound_data;
    std::function<void()> sound_stop;
};

// The fixed length given to a recording of the network video recorder.
inline constexpr int64_t k_recorder_recording_seconds = 1800;
// Retries of one remote opening after its first attempt, each after a pause.
inline constexpr int k_remote_open_retries = 3;
// The pause before an opening and between its attempts.
inline constexpr std::chrono::milliseconds k_remote_open_pause{1000};
// Longest local recording path the SDK's record takes.
inline constexpr std::size_t k_local_path_max = 259;

class RecordPlayer {
public:
    explicit RecordPlayer(RecordPlayerHooks hooks,
                          std::chrono::milliseconds open_pause = k_remote_open_pause);
    RecordPlayer(const RecordPlayer&) = delete;
    RecordPlayer& operator=(const RecordPlayer&) = delete;
    ~RecordPlayer();  // leaves when not yet left

    // Each returns at once; the work runs on the control thread.
    void start_local(const QString& path);
    void start_remote(sdk_device_handle session, const QVRecordVideoObject& recording,
                      int64_t at_second);
    void seek(int64_t second);  // remote recordings only
    void pause();
    void resume();
    // After the end: a local file again from its beginning, a remote
    // recording reopened at second 0.
    void play_again();
    // Blocks until every thread has ended and every handle is closed; the
    // view calls it off the UI thread. Idempotent.
    void leave();

    bool is_local() const { return local_; }
    int64_t total_seconds() const { return total_.load(); }
    // How many display loops this player has started (one at most).
    int display_loops_started() const { return loops_started_.load(); }

private:
    void post(std::function<void()> op);
    void control_run();
    bool pause_or_quit(std::chrono::milliseconds d);  // true when leaving
    void open_local();
    void open_remote(int64_t at_second);
    void close_streams();
    void finish_at_end();
    void request_finish();
    void ensure_display_loop();
    void display_run();
    void start_sound(int sample_rate, int channels, int primer);
    void push_video(const void* data, int length);
    void decode_sound(sdk_audio_codec_handle codec, int bytes, const char* frame, int length);

    static void local_frame(void* user, _PLAYBACK_FRAME* frame);
    static void remote_frame(void* user, bool flag, _FRAME_DATA* frame, unsigned error);

    RecordPlayerHooks hooks_;
    const std::chrono::milliseconds open_pause_;

    // Control thread and its queue.
    std::mutex control_lock_;
    std::condition_variable control_wake_;
    std::deque<std::function<void()>> ops_;
    std::thread control_;

    // The ring, the decoder and drawing (the view's record lock).
    std::mutex lock_;
    std::condition_variable frames_wake_;
    PlaybackRing ring_;
    sdk_decoder_handle decoder_ = nullptr;
    bool paused_ = false;
    bool cover_hidden_ = false;
    std::thread display_;
    std::atomic<int> loops_started_{0};

    // Streams: touched only by the control thread and the leave.
    std::mutex stream_lock_;
    sdk_local_playback_handle local_handle_ = nullptr;
    sdk_stream_handle remote_handle_ = nullptr;
    _LOCAL_RECORD_PARAM local_record_{};
    _PLAYBACK_RES remote_res_{};

    std::mutex sound_lock_;
    bool sound_started_ = false;
    sdk_audio_codec_handle local_audio_ = nullptr;
    sdk_audio_codec_handle remote_audio_ = nullptr;
    int local_sound_bytes_ = 0;

    std::atomic<bool> local_{false};
    // The recording: written and read on the control thread only.
    QString path_;
    sdk_device_handle session_ = nullptr;
    QVRecordVideoObject recording_;

    std::atomic<bool> quit_{false};
    std::atomic<bool> left_{false};
    std::atomic<bool> finishing_{false};
    std::atomic<bool> at_end_{false};
    std::atomic<int64_t> total_{0};
    std::atomic<bool> have_first_remote_{false};
    std::atomic<uint64_t> first_remote_ms_{0};
};

}  // namespace qv::app
