#pragma once
// The phone's audio output as the player uses it: signed 16-bit PCM at a
// given rate and channel count, played from buffers that circulate. Every
// buffer that has been played is handed to the refill function (on the
// output's own thread), which puts the next sound into it and answers its
// size; the buffer then plays again. On the platform's sound output (tests use
// SDL's "disk" driver).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/platform/audio_io.h"

namespace qv::player {

class audio_output {
public:
    using refill_fn = std::function<int(uint8_t* buffer, int current_size)>;

    // buffer_count buffers of buffer_bytes each.
    audio_output(int sample_rate, int channels, int buffer_count, int buffer_bytes,
                 refill_fn refill);
    ~audio_output();
    audio_output(const audio_output&) = delete;
    audio_output& operator=(const audio_output&) = delete;

    bool opened() const { return device_.isOpen(); }
    // Fills every buffer with n zero bytes; they play before any refill.
    void prime(int n);
    void start();
    // Immediately: what is queued is not played out.
    void stop();

private:
    void pull(uint8_t* stream, int len);

    refill_fn refill_;
    std::mutex mutex_;  // the buffers, between prime() and the device thread
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<int> sizes_;
    std::size_t current_ = 0;  // buffer being played
    int offset_ = 0;           // bytes of it already played
    bool primed_ = false;
    // Last, so it closes (waiting for a running pull) before the buffers go.
    qv::plat::AudioOutput device_;
};

}  // namespace qv::player
