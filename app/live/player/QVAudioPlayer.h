#pragma once
// Plays 16-bit PCM that other threads push into it (the camera's decoded
// sound while listening). Producers copy chunks into a ring; the output's
// thread takes one chunk for each buffer it plays, and plays 20 ms of
// silence when nothing waits, so the output keeps running and resumes at
// once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/live/player/player_ring.h"

namespace qv::player {

class audio_output;

class QVAudioPlayer {
public:
    // Each buffer holds the largest decoded chunk (AAC: 4096 bytes), so a
    // chunk is always played whole.
    static constexpr int k_buffer_bytes = 4096;
    static constexpr int k_buffer_count = 3;
    // 300 slots of the largest chunk.
    static constexpr int k_ring_slots = 300;
    static constexpr int k_ring_slot_bytes = 4096;
    // At most this many chunks wait (about four seconds of 8 kHz sound in
    // 320-byte chunks), which bounds the delay.
    static constexpr int k_max_waiting = 200;
    // 20 ms of 8000 Hz mono 16-bit silence.
    static constexpr int k_silence_bytes = 320;

    // bits is always 16.
    QVAudioPlayer(int bits, int sample_rate, unsigned channels);
    ~QVAudioPlayer();
    QVAudioPlayer(const QVAudioPlayer&) = delete;
    QVAudioPlayer& operator=(const QVAudioPlayer&) = delete;

    // Queues the three buffers with n zero bytes each and starts.
    void startWithEmptyDataSize(int n);
    void start();
    // Stops at once (not after the queued buffers) and empties the ring.
    void stop();
    // Copies the chunk in while running and while no more than k_max_waiting
    // chunks wait; drops it otherwise.
    void enqueueData(const void* data, int64_t size);
    void resetAudioData();
    void dispose();

    bool IsRunning() const { return running_; }
    int64_t waiting() const;
    int sample_rate() const { return sample_rate_; }
    unsigned channels() const { return channels_; }

    // The output's callback for one buffer that finished playing: fills
    // buffer (capacity k_buffer_bytes) with the next chunk, or with silence;
    // answers the buffer's new data size. Stopped, it zeroes the first
    // k_silence_bytes and keeps the size it had.
    int refill(uint8_t* buffer, int current_size);

private:
    int sample_rate_;
    unsigned channels_;
    std::atomic<bool> running_{false};
    std::mutex audio_lock_;  // taking chunks out against emptying the ring
    mutable player_ring ring_;
    std::unique_ptr<audio_output> output_;
};

}  // namespace qv::player
