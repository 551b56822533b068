/*
 * Joins a chunk ring to an audio output. Producers call enqueueData to copy chunks in, and the
 * output calls refill on its own thread for each buffer it finished. running_ gates both sides,
 * and audio_lock_ keeps a take from racing a reset of the ring.
 */
#include "app/live/player/QVAudioPlayer.h"

#include <cstring>

#include "app/live/player/audio_output.h"

namespace qv::player {

// bits is unnamed and unused.
QVAudioPlayer::QVAudioPlayer(int, int sample_rate, unsigned channels)
    : sample_rate_(sample_rate),
      channels_(channels),
      ring_(k_ring_slots, k_ring_slot_bytes),
      output_(std::make_unique<audio_output>(
          sample_rate, static_cast<int>(channels), k_buffer_count, k_buffer_bytes,
          [this](uint8_t* buffer, int size) { return refill(buffer, size); })) {}

QVAudioPlayer::~QVAudioPlayer() {
    dispose();
}

void QVAudioPlayer::startWithEmptyDataSize(int n) {
    // Buffers are primed before the output starts.
    if (output_) output_->prime(n);
    start();
}

void QVAudioPlayer::start() {
    running_ = true;
    if (output_) output_->start();
}

void QVAudioPlayer::stop() {
    // Cleared first, so refill plays silence while the output stops.
    running_ = false;
    if (output_) output_->stop();
    resetAudioData();
}

void QVAudioPlayer::enqueueData(const void* data, int64_t size) {
    if (!running_ || !data || size <= 0) return;
    // Count 200 still enqueues and 201 drops, so at most 201 chunks wait.
    if (ring_.count() > k_max_waiting) return;
    ring_.enqueue(data, size);
}

void QVAudioPlayer::resetAudioData() {
    std::lock_guard lock(audio_lock_);
    ring_.reset();
}

void QVAudioPlayer::dispose() {
    running_ = false;
    // Destroys the output and with it the callback that uses this.
    output_.reset();
}

int64_t QVAudioPlayer::waiting() const {
    return ring_.count();
}

int QVAudioPlayer::refill(uint8_t* buffer, int current_size) {
    if (!running_) {
        // Stopped: 320 zero bytes, size unchanged, nothing taken from the ring.
        std::memset(buffer, 0, k_silence_bytes);
        return current_size;
    }
    // Held while taking a chunk, against resetAudioData emptying the ring meanwhile.
    std::lock_guard lock(audio_lock_);
    int64_t length = 0;
    const void* chunk = ring_.dequeue(&length);
    if (chunk && length > 0) {
        // A chunk larger than a buffer would only come from a codec beyond
        // the largest known one; its head is played rather than overrunning.
        const int n = static_cast<int>(std::min<int64_t>(length, k_buffer_bytes));
        std::memcpy(buffer, chunk, n);
        return n;
    }
    std::memset(buffer, 0, k_silence_bytes);
    // 320 bytes is 160 samples of 2 bytes, 20 ms at 8000 Hz mono.
    return k_silence_bytes;
}

}  // namespace qv::player
