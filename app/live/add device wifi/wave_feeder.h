#pragma once
// The feeder of the set-up sound: it alone reads the encoders' output and
// queues it on the speaker output. After a start it queues the block message
// four times (a 1 s pause after each of the first three copies), pauses 1 s
// once more, queues the tone message in 800-sample chunks, rewinds it and
// sleeps 9 s, then starts over, until its running flag is cleared.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

struct _audp_speaker;

namespace qv::wifi {

// Back-pressure: with this many chunks queued the output is well ahead.
inline constexpr size_t k_feeder_queue_high = 200;
inline constexpr size_t k_feeder_chunk_bytes = 800;
inline constexpr int k_feeder_tone_chunk = 800;
inline constexpr int k_feeder_block_copies = 4;
inline constexpr std::chrono::milliseconds k_feeder_poll{1};
inline constexpr std::chrono::milliseconds k_feeder_pause{1000};
inline constexpr std::chrono::milliseconds k_feeder_rest{9000};

struct FeederIo {
    std::function<size_t()> queued_chunks;
    std::function<void(const uint8_t* bytes, size_t n)> enqueue;
    // Sleeps (interrupted when the feeder is stopped).
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<bool()> running;
};

// Runs until io.running() answers false. blocks: the block message's
// samples (none when the block encoder refused the text).
void run_wave_feeder(const FeederIo& io, const int16_t* blocks, int block_samples,
                     _audp_speaker* tones);

}  // namespace qv::wifi
