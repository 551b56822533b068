/*
 * Plays a local recording through a record reader opened by init. In push mode a thread runs
 * run(): it reads frames under lock_, waits between video frames by their time differences divided
 * or multiplied by the rate, and hands each frame to the receiver. In pull mode get_one_frame
 * reads ahead into a video queue and an audio queue and hands out the earlier front. Seeks and
 * steps hold lock_ and bump moves_, so the thread drops any frame it read before the move. uninit
 * signals the end, joins the thread and closes the reader; it is refused from the playback thread
 * and from inside a delivery.
 */
#include "utility/local_playback_impl.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "utility/record_reader.h"
#include "utility/utility_errors.h"

namespace {

// The player whose receiver this thread is running, so that the receiver
// cannot uninit the player under its own delivery.
thread_local const local_playback_impl* t_delivering = nullptr;

// Sets t_delivering for one delivery and restores the previous value, so nested deliveries of
// different players unwind in order.
class delivering_scope_t {
public:
    explicit delivering_scope_t(const local_playback_impl* p) : previous_(t_delivering) {
        t_delivering = p;
    }
    ~delivering_scope_t() { t_delivering = previous_; }

private:
    const local_playback_impl* previous_;
};

// At most k_text_field_size bytes are copied and no NUL is added; the caller's zero-filled buffer
// ends the text.
void copy_out_text(char* out, const char* text) {
    if (out) std::memcpy(out, text, strnlen(text, utility::record_format::k_text_field_size));
}

template <class T>
void put(T* out, T value) {
    if (out) *out = value;
}

// The time at percent (0 to 100) of a recording of the given duration. The
// duration is the file's own and may be any 64-bit value: a product beyond
// what the result can hold is taken apart rather than cast out of range.
uint64_t time_at_percent(uint64_t duration, double percent) {
    constexpr double k_beyond_64_bits = 18446744073709551616.0;  // 2 to the 64th
    const double product = static_cast<double>(duration) * percent;
    // Example: a duration of 1000 at 50 percent gives 50000 / 100 = 500.
    if (product < k_beyond_64_bits) return static_cast<uint64_t>(product) / 100;
    // Dividing first keeps the value in range; the result is capped at the duration because
    // rounding can push it above.
    const double scaled = static_cast<double>(duration) / 100.0 * percent;
    return scaled < k_beyond_64_bits ? std::min(duration, static_cast<uint64_t>(scaled)) : duration;
}

}  // namespace

local_playback_impl::local_playback_impl(pacer_t pacer, before_read_t before_read)
    : pacer_(std::move(pacer)), before_read_(std::move(before_read)) {}

local_playback_impl::~local_playback_impl() {
    if (thread_.joinable()) {
        // The last reference was dropped on the playback thread itself, by the keep in init's
        // lambda, where a join would wait for itself.
        if (thread_.get_id() == boost::this_thread::get_id()) {
            thread_.detach();
        } else {
            signal_end();
            thread_.join();
        }
    }
    reader_.reset();
    lock_.release();
    wake_.release();
}

int local_playback_impl::init(const char* path, uint32_t* version, uint32_t* subversion,
                              uint64_t* duration, uint32_t* video_format, uint32_t* video_width,
                              uint32_t* video_height, uint32_t* video_frame_rate,
                              uint32_t* audio_format, uint32_t* audio_channels,
                              uint32_t* audio_sample_rate, char* name, char* serial,
                              _PLAYBACK_MODE mode) {
    if (!path) return k_util_err_argument;
    // A second init on an open player is refused; uninit resets reader_, which lets this check
    // pass again.
    if (reader_) return k_util_err_state;
    record_file_info info{};
    int code = k_util_err_not_record;
    std::unique_ptr<playback_manage_t> reader = open_record_reader(path, &info, &code);
    if (!reader) return code;

    put(version, info.version);
    // The subversion is always reported as 0.
    put(subversion, uint32_t{0});
    put(duration, info.duration);
    put(video_format, info.video_format);
    put(video_width, info.video_width);
    put(video_height, info.video_height);
    put(video_frame_rate, info.video_frame_rate);
    put(audio_format, info.audio_format);
    put(audio_channels, info.audio_channels);
    put(audio_sample_rate, info.audio_sample_rate);
    copy_out_text(name, info.name);
    copy_out_text(serial, info.serial);

    reader_ = std::move(reader);
    duration_ = info.duration;
    mode_ = mode;
    base_time_ = reader_->base_time();
    // The lock and the wake event are created only here, so the methods that test !lock_ or !wake_
    // do nothing before init.
    lock_.x_new_instance();
    wake_.x_new_instance();
    // Push playback begins paused: the thread waits on wake_ until start.
    paused_ = true;
    running_ = true;
    if (mode_ == PLAYBACK_MODE_PUSH) {
        try {
            // The thread keeps the player alive through a shared_ptr, so init must be called on a
            // player already owned by a shared_ptr.
            thread_ = boost::thread([self = shared_from_this()]() mutable {
                // The last reference may be this one; it goes on this thread.
                std::shared_ptr<local_playback_impl> keep = std::move(self);
                keep->run();
            });
        } catch (const boost::thread_resource_error&) {
            // No thread, no player: the failure stays inside the interface.
            reader_.reset();
            return k_util_err_state;
        }
    }
    return 0;
}

// True on the playback thread, or inside a delivery of this player on any thread; uninit there
// would wait for its own caller.
bool local_playback_impl::on_own_thread() const {
    return t_delivering == this ||
           (thread_.joinable() && thread_.get_id() == boost::this_thread::get_id());
}

void local_playback_impl::signal_end() {
    running_ = false;
    { std::lock_guard<std::mutex> g(pace_lock_); }
    pace_cv_.notify_all();
    // Also releases a run loop parked on wake_ while paused.
    if (wake_) wake_.set();
}

int local_playback_impl::uninit() {
    if (on_own_thread()) return k_util_err_state;
    signal_end();
    if (thread_.joinable()) thread_.join();
    // Nothing was opened, or uninit already ran: there is nothing to close.
    if (!reader_ && !lock_) return 0;
    // Waits for any seek, step or pull read that holds the lock before the reader is closed.
    std::lock_guard<const mutex_r> g(lock_);
    if (reader_) reader_->close();
    reader_.reset();
    step_cache_.clear();
    clear_pull_queues();
    end_of_file_ = false;
    return 0;
}

// Ends playback without waiting for the thread; the thread holds its own reference and leaves at
// its next check of running_.
void local_playback_impl::abandon() {
    signal_end();
    if (thread_.joinable()) thread_.detach();
}

// An injected pacer replaces the wait entirely, including for ms of zero or less; otherwise this
// waits up to ms and returns early once signal_end clears running_.
void local_playback_impl::pace(int ms) {
    if (pacer_) {
        pacer_(ms);
        return;
    }
    if (ms <= 0) return;
    std::unique_lock<std::mutex> l(pace_lock_);
    pace_cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return !running_; });
}

int64_t local_playback_impl::frame_wait(uint64_t time) const {
    // Frame times are stream times that may step back; the difference is
    // taken as a signed 32-bit value.
    const int64_t diff = static_cast<int32_t>(static_cast<uint32_t>(time - previous_));
    const int64_t rate = rate_;
    const int64_t wait = rate > 0 ? diff / rate : diff * -rate;
    return wait < 0 || wait > k_max_frame_wait_ms ? 0 : wait;
}

void local_playback_impl::deliver(playback_frame_info_* frame) {
    // The receiver is copied under its own lock, so set_recv can replace it during a delivery
    // without that lock being held through the call.
    bas::callback<void(playback_frame_info_*)> receiver;
    {
        std::lock_guard<std::mutex> g(receiver_lock_);
        receiver = receiver_;
    }
    delivering_scope_t scope(this);
    // Called at once, whatever strand the block names: the record and its
    // payload live only for this call.
    receiver.call(frame);
}

void local_playback_impl::run() {
    while (running_) {
        if (paused_) {
            // Parked until start, resume or signal_end sets wake_.
            wake_.wait(k_event_wait_forever);
            continue;
        }
        // The hook runs before every read, outside the lock.
        if (before_read_) before_read_();
        playback_frame_info_ read;
        bool ok;
        uint64_t base;
        uint64_t moves;
        {
            std::lock_guard<const mutex_r> g(lock_);
            // A pause given while this thread waited for the lock (a step
            // holds it through its deliveries) stops it before this read.
            if (paused_) continue;
            ok = reader_ && reader_->read_next(&read, true);
            base = base_time_;
            moves = moves_;
        }
        // End of the recording or no reader: playback pauses, and the receiver gets one
        // default-constructed record as the end mark.
        if (!ok) {
            mem_free(read.data);
            paused_ = true;
            playback_frame_info_ end_record;
            deliver(&end_record);
            continue;
        }
        // The payload is owned here and freed when the iteration ends, whether it was delivered or
        // not.
        utility::owned_frame_t frame(read);
        playback_frame_info_& f = frame.get();
        // The base time was copied under the lock, so a seek that sets base_time_ meanwhile does
        // not mix two bases into one frame.
        f.time -= base;
        // A step or seek that ran since the read has handed the receiver
        // another place of the recording; this frame would play on from the
        // old one.
        switch (f.kind) {
            case k_frame_kind_audio:
                if (moves_ == moves) deliver(&f);
                break;
            case k_frame_kind_video:
            case k_frame_kind_key:
                // The wait comes before the moves_ check, so a seek or step made during the wait
                // still drops this frame.
                pace(static_cast<int>(frame_wait(f.time)));
                if (moves_ != moves) break;
                position_ = f.time;
                previous_ = f.time;
                deliver(&f);
                break;
            default:
                break;
        }
    }
}

void local_playback_impl::clear_pull_queues() {
    video_queue_.clear();
    audio_queue_.clear();
}

// Only push mode after init; the thread goes on reading from the reader's current cursor.
void local_playback_impl::start() {
    if (mode_ != PLAYBACK_MODE_PUSH || !wake_) return;
    paused_ = false;
    wake_.set();
}

void local_playback_impl::resume() {
    start();
}

void local_playback_impl::pause() {
    if (mode_ == PLAYBACK_MODE_PUSH) paused_ = true;
}

// Rewinds to the start at rate 1, where the waits equal the frame time differences, and leaves
// playback paused.
void local_playback_impl::stop() {
    if (mode_ != PLAYBACK_MODE_PUSH) return;
    paused_ = true;
    rate_ = 1;
    position_ = 0;
    previous_ = 0;
    set_position(0);
}

_PLAY_RATE local_playback_impl::get_rate() const {
    // Pull mode reports a rate of 0.
    return mode_ == PLAYBACK_MODE_PUSH ? rate_.load() : 0;
}

void local_playback_impl::set_rate(_PLAY_RATE rate) {
    if (mode_ == PLAYBACK_MODE_PUSH) rate_ = rate;
}

void local_playback_impl::set_recv(callback_m* receiver) {
    if (mode_ != PLAYBACK_MODE_PUSH) return;
    std::lock_guard<std::mutex> g(receiver_lock_);
    receiver_ = bas::callback<void(playback_frame_info_*)>(receiver);
}

double local_playback_impl::get_position() const {
    // Example: position_ 30000 of a duration of 120000 gives 25.
    if (duration_ == 0) return 0.0;
    return static_cast<double>(position_.load()) * 100 / static_cast<double>(duration_);
}

void local_playback_impl::set_position(double percent) {
    // NaN and values outside 0 to 100 fail the test and are ignored, as is any call before init.
    if (!(percent >= 0 && percent <= 100) || !lock_) return;
    std::lock_guard<const mutex_r> g(lock_);
    if (!reader_) return;
    // Only a seek to the very end keeps the pull mode's end-of-file mark.
    if (percent != 100) end_of_file_ = false;
    ++moves_;
    clear_pull_queues();
    reader_->seek(percent);
    if (base_time_ == 0) base_time_ = reader_->base_time();
    const uint64_t target = time_at_percent(duration_, percent);

    // Playback resumes on the record at resume_at: the key frame the search
    // settles on, read again rather than skipped.
    const uint32_t first_at = reader_->cursor();
    uint32_t resume_at = first_at;
    playback_frame_info_ read;
    const bool first_ok = reader_->read_next(&read, true);
    utility::owned_frame_t first(read);
    uint64_t t;
    bool over = false;
    int32_t last_kind = first.get().kind;
    if (!first_ok) {
        t = duration_;
        over = true;
        resume_at = reader_->cursor();
    } else {
        t = first.get().time - base_time_;
    }

    playback_frame_info_ f;
    if (!over && target < t) {
        // Example: with the target at 5000 and the first record at 5400, records are read back
        // until one is at or before 5000, then forward until a key frame.
        while (target < t) {
            if (!reader_->read_prev(&f, false)) {
                t = 0;
                over = true;
                break;
            }
            t = f.time - base_time_;
            last_kind = f.kind;
            resume_at = reader_->cursor();
        }
        while (!over && last_kind != k_frame_kind_key) {
            const uint32_t at = reader_->cursor();
            if (!reader_->read_next(&f, false)) {
                t = duration_;
                resume_at = reader_->cursor();
                break;
            }
            t = f.time - base_time_;
            last_kind = f.kind;
            resume_at = at;
        }
    } else if (!over && target > t) {
        while (t < target) {
            const uint32_t at = reader_->cursor();
            if (!reader_->read_next(&f, false)) {
                t = duration_;
                over = true;
                resume_at = reader_->cursor();
                break;
            }
            t = f.time - base_time_;
            last_kind = f.kind;
            resume_at = at;
        }
        while (!over && last_kind != k_frame_kind_key) {
            if (!reader_->read_prev(&f, false)) {
                t = 0;
                break;
            }
            t = f.time - base_time_;
            last_kind = f.kind;
            resume_at = reader_->cursor();
        }
    }
    // Later reads, in either mode, begin at the chosen record.
    reader_->set_cursor(resume_at);
    // Other data at the seek point reaches a pull-mode reader only here,
    // unless playback reads it again.
    if (first_ok && first.get().kind == k_frame_kind_other && resume_at > first_at) {
        first.get().time -= base_time_;
        video_queue_.push_back(std::move(first));
    }
    // The settled time becomes the reference for the next video frame's wait.
    position_ = t;
    previous_ = t;
}

// Delivers the cached frames in order and moves the position to each; step_frame marks only the
// last one valid.
void local_playback_impl::deliver_cache() {
    for (utility::owned_frame_t& frame : step_cache_) {
        position_ = frame.get().time;
        previous_ = frame.get().time;
        deliver(&frame.get());
    }
}

void local_playback_impl::step_frame(_DIRECTION direction) {
    if (mode_ != PLAYBACK_MODE_PUSH || !lock_) return;
    std::lock_guard<const mutex_r> g(lock_);
    // A receiver stepping again from inside a step's delivery would change
    // the cache that is being delivered; only the lock's holder gets here.
    if (!reader_ || stepping_) return;
    // Clears stepping_ on every return path, including after deliveries.
    struct stepping_scope_t {
        bool& flag;
        explicit stepping_scope_t(bool& f) : flag(f) { flag = true; }
        ~stepping_scope_t() { flag = false; }
    } stepping(stepping_);
    // Makes the playback thread drop a frame it read before this step.
    ++moves_;
    clear_pull_queues();
    if (direction == DIRECTION_BACK) {
        // More than three cached frames: the newest is dropped and the rest is shown again without
        // reading the file. A cache of 5 goes to 4 and is delivered; a cache of 4 drops to 3 and
        // is rebuilt.
        if (step_cache_.size() > 3) {
            step_cache_.pop_back();
            if (step_cache_.size() > 3) {
                step_cache_.back().get().valid = true;
                deliver_cache();
                return;
            }
        }
        // Rebuild the cache with the group of pictures before the cursor:
        // its key frame (all pieces) and the frames after it.
        step_cache_.clear();
        bool key_taken = false;
        for (;;) {
            const uint32_t at = reader_->cursor();
            playback_frame_info_ read;
            if (!reader_->read_prev(&read, true)) break;
            utility::owned_frame_t frame(read);
            playback_frame_info_& f = frame.get();
            // Audio and other records are passed over while walking back.
            if (f.kind != k_frame_kind_video && f.kind != k_frame_kind_key) continue;
            if (key_taken && f.kind == k_frame_kind_video) {
                // The newest frame of the group before: the next back step
                // starts with it.
                reader_->set_cursor(at);
                break;
            }
            if (f.kind == k_frame_kind_key) key_taken = true;
            f.time -= base_time_;
            f.valid = false;
            step_cache_.push_front(std::move(frame));
        }
    } else {
        // Forward: gathers the records that are not audio, such as key frame pieces, up to and
        // including the next plain video frame.
        step_cache_.clear();
        for (;;) {
            playback_frame_info_ read;
            if (!reader_->read_next(&read, true)) break;
            utility::owned_frame_t frame(read);
            playback_frame_info_& f = frame.get();
            if (f.kind == k_frame_kind_audio) continue;
            f.time -= base_time_;
            f.valid = false;
            const bool plain = f.kind == k_frame_kind_video;
            step_cache_.push_back(std::move(frame));
            if (plain) break;
        }
    }
    // Nothing was read at this end of the recording, so nothing is delivered.
    if (step_cache_.empty()) return;
    step_cache_.back().get().valid = true;
    deliver_cache();
}

// Reads more only when both queues are empty, then hands out the front with the earlier time,
// video on ties.
bool local_playback_impl::get_one_frame(playback_frame_info_* frame) {
    if (mode_ != PLAYBACK_MODE_PULL || !frame || !lock_) return false;
    std::lock_guard<const mutex_r> g(lock_);
    if (!reader_) return false;
    if (base_time_ == 0) base_time_ = reader_->base_time();
    if (video_queue_.empty() && audio_queue_.empty()) {
        // Once the end is reached, no further reads happen until a seek clears the mark.
        while (!end_of_file_ && video_queue_.size() + audio_queue_.size() < k_pull_read_ahead) {
            playback_frame_info_ read;
            if (!reader_->read_next(&read, true)) {
                mem_free(read.data);
                end_of_file_ = true;
                break;
            }
            utility::owned_frame_t f(read);
            if (base_time_ == 0) base_time_ = reader_->base_time();
            f.get().time -= base_time_;
            switch (f.get().kind) {
                case k_frame_kind_video:
                case k_frame_kind_key:
                // Other records go with video so they keep their place among the video frames.
                case k_frame_kind_other:
                    video_queue_.push_back(std::move(f));
                    break;
                case k_frame_kind_audio:
                    audio_queue_.push_back(std::move(f));
                    break;
                default:
                    break;
            }
        }
    }
    if (video_queue_.empty() && audio_queue_.empty()) return false;

    std::deque<utility::owned_frame_t>* from = &video_queue_;
    if (video_queue_.empty()) {
        from = &audio_queue_;
        position_ = audio_queue_.front().get().time;
    } else if (audio_queue_.empty()) {
        position_ = video_queue_.front().get().time;
    } else {
        const uint64_t video_time = video_queue_.front().get().time;
        if (video_time > audio_queue_.front().get().time) from = &audio_queue_;
        // The position follows the video front whenever any video is queued, even when audio is
        // handed out.
        position_ = video_time;
    }
    *frame = from->front().release();
    from->pop_front();
    return true;
}
