#pragma once
// The speaker output the set-up sound is queued on: 16-bit mono samples at
// 8000 per second, played chunk by chunk (silence when nothing is queued).
// The application installs the platform's audio output; tests install a
// sink that keeps what was played.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::wifi {

class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    // Starts playing after empty_bytes of silence.
    virtual void start(size_t empty_bytes) = 0;
    virtual void enqueue(const uint8_t* bytes, size_t n) = 0;
    // Chunks queued and not yet played.
    virtual size_t queued() const = 0;
    virtual void stop() = 0;
    // Drops what is queued.
    virtual void reset() = 0;
};

inline constexpr int k_wave_rate = 8000;
// About 0.3 s of silence before the sound: three buffers of 1650 bytes.
inline constexpr size_t k_wave_lead_in_bytes = 1650;

void set_wave_output_factory(std::function<std::unique_ptr<WaveOutput>()> factory);
// The installed output, else the SDL2 audio output, else (no audio device)
// one that plays nothing.
std::unique_ptr<WaveOutput> make_wave_output();
// An output that plays nothing.
std::unique_ptr<WaveOutput> silent_wave_output();

}  // namespace qv::wifi
