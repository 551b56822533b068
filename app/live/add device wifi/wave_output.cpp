/*
 * Chooses the speaker output: an installed factory first, then the SDL2 output, then a silent one,
 * so make_wave_output never returns nothing.
 */
#include "wave_output.h"

#include <mutex>

#include "sdl_wave_output.h"

namespace qv::wifi {
namespace {

// g_mutex is held while the factory runs, so a factory must not call set_wave_output_factory or
// make_wave_output.
std::mutex g_mutex;
std::function<std::unique_ptr<WaveOutput>()> g_factory;

class SilentOutput : public WaveOutput {
public:
    void start(size_t) override {}
    void enqueue(const uint8_t*, size_t) override {}
    size_t queued() const override { return 0; }
    void stop() override {}
    void reset() override {}
};

}  // namespace

void set_wave_output_factory(std::function<std::unique_ptr<WaveOutput>()> factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<WaveOutput> make_wave_output() {
    std::lock_guard lock(g_mutex);
    if (g_factory)
        if (auto out = g_factory()) return out;
    if (auto out = open_sdl_wave_output()) return out;
    return silent_wave_output();
}

std::unique_ptr<WaveOutput> silent_wave_output() {
    return std::make_unique<SilentOutput>();
}

}  // namespace qv::wifi
