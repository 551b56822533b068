/*
 * Plays PCM through the platform output from a ring of equally sized buffers. The device thread
 * calls pull for each chunk it needs. pull copies from the current buffer and, when that buffer is
 * used up, moves to the next and asks refill for new bytes. A mutex shares the ring, its sizes and
 * the play position between that thread and prime().
 */
#include "app/live/player/audio_output.h"

#include <algorithm>
#include <cstring>

namespace qv::player {

namespace {
// Frames the output asks for per pull: 20 ms at 8 kHz.
constexpr int k_device_frames = 160;
}  // namespace

audio_output::audio_output(int sample_rate, int channels, int buffer_count, int buffer_bytes,
                           refill_fn refill)
    : refill_(std::move(refill)),
      buffers_(buffer_count, std::vector<uint8_t>(buffer_bytes, 0)),
      sizes_(buffer_count, 0) {
    // Rates or channel counts of 0 or less fall back to 8000 Hz mono. The callback always reports
    // the full length, because pull pads any shortfall with silence.
    device_.open(
        sample_rate > 0 ? sample_rate : 8000, channels > 0 ? channels : 1,
        [this](uint8_t* stream, int len) {
            pull(stream, len);
            return len;
        },
        k_device_frames);
}

audio_output::~audio_output() {
    device_.close();  // waits for a running pull
}

void audio_output::prime(int n) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        // n is clamped to each buffer's capacity: n 1000 with 640-byte buffers gives 640 zero
        // bytes each.
        const int size = std::clamp(n, 0, static_cast<int>(buffers_[i].size()));
        std::fill_n(buffers_[i].begin(), size, 0);
        sizes_[i] = size;
    }
    current_ = 0;
    offset_ = 0;
    // Setting primed_ makes the first pull play buffer 0's zeros instead of refilling it first.
    primed_ = true;
}

void audio_output::start() {
    device_.start();
}

void audio_output::stop() {
    device_.stop();
}

void audio_output::pull(uint8_t* stream, int len) {
    std::lock_guard lock(mutex_);
    int filled = 0;
    // Buffers that are empty after their refill play nothing; a bounded
    // number of empty turns keeps the callback from spinning.
    int empty_turns = 0;
    // With 3 buffers, after 6 refills that return nothing the rest of the chunk becomes silence
    // instead of the callback looping.
    while (filled < len && empty_turns < static_cast<int>(buffers_.size()) * 2) {
        if (!primed_ || offset_ >= sizes_[current_]) {
            // Before priming, the first refill goes into buffer 0 without advancing.
            if (primed_) current_ = (current_ + 1) % buffers_.size();
            primed_ = true;
            // refill is passed the buffer's previous size and answers its new size.
            sizes_[current_] = refill_(buffers_[current_].data(), sizes_[current_]);
            // A negative size, or one beyond capacity, from refill is clamped so the copy stays
            // inside the buffer.
            sizes_[current_] =
                std::clamp(sizes_[current_], 0, static_cast<int>(buffers_[current_].size()));
            offset_ = 0;
            if (sizes_[current_] == 0) {
                ++empty_turns;
                continue;
            }
        }
        const int n = std::min(len - filled, sizes_[current_] - offset_);
        std::memcpy(stream + filled, buffers_[current_].data() + offset_, n);
        filled += n;
        offset_ += n;
    }
    // Whatever could not be filled is zeroed, so the device never plays stale bytes.
    if (filled < len) std::memset(stream + filled, 0, len - filled);
}

}  // namespace qv::player
