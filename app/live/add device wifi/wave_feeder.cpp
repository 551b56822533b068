#include "wave_feeder.h"

#include <algorithm>

#include "AudioHandle/audp.h"

namespace qv::wifi {

void run_wave_feeder(const FeederIo& io, const int16_t* blocks, int block_samples,
                     _audp_speaker* tones) {
    const size_t block_bytes = blocks != nullptr && block_samples > 0 ? 2u * block_samples : 0;
    const auto* block_data = reinterpret_cast<const uint8_t*>(blocks);
    int copies_paused = 0;  // block copies followed by their pause
    bool paused = false;    // the pause before the tones
    size_t offset = 0;      // bytes of the current block copy queued
    int16_t chunk[k_feeder_tone_chunk];
    while (io.running()) {
        if (io.queued_chunks() >= k_feeder_queue_high) {
            io.sleep(k_feeder_poll);
        } else if (offset < block_bytes) {
            const size_t n = std::min(block_bytes - offset, k_feeder_chunk_bytes);
            io.enqueue(block_data + offset, n);
            offset += n;
        } else if (copies_paused < k_feeder_block_copies - 1) {
            io.sleep(k_feeder_pause);
            ++copies_paused;
            offset = 0;
        } else {
            if (!paused && offset != 0) {
                io.sleep(k_feeder_pause);
                paused = true;
            }
            const int n = audp_read(tones, chunk, k_feeder_tone_chunk);
            if (n == k_feeder_tone_chunk) {
                io.enqueue(reinterpret_cast<const uint8_t*>(chunk), sizeof chunk);
            } else if (n == 0) {
                // The tone message is over: rest, then the whole sound again.
                audp_rewind(tones);
                io.sleep(k_feeder_rest);
                copies_paused = 0;
                offset = 0;
                paused = false;
            }
            // A last partial chunk (n between 0 and 800) is dropped.
        }
    }
}

}  // namespace qv::wifi
