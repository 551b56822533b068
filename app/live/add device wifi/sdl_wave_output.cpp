#include "sdl_wave_output.h"

#include <SDL.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace qv::wifi {
namespace {

// Samples per device buffer: 64 ms at 8000 per second.
constexpr Uint16 k_device_samples = 512;

class SdlWaveOutput : public WaveOutput {
public:
    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        inited_ = true;
        SDL_AudioSpec want{};
        want.freq = k_wave_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = k_device_samples;
        want.callback = &SdlWaveOutput::pull;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        return device_ != 0;
    }
    ~SdlWaveOutput() override {
        stop();
        if (inited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void start(size_t empty_bytes) override {
        if (device_ == 0) return;
        {
            std::lock_guard lock(mutex_);
            chunks_.emplace_back(empty_bytes, 0);
        }
        SDL_PauseAudioDevice(device_, 0);
    }
    void enqueue(const uint8_t* bytes, size_t n) override {
        std::lock_guard lock(mutex_);
        chunks_.emplace_back(bytes, bytes + n);
    }
    size_t queued() const override {
        std::lock_guard lock(mutex_);
        return chunks_.size();
    }
    void stop() override {
        if (device_ == 0) return;
        // Closing waits for a running callback: none runs after this.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    void reset() override {
        std::lock_guard lock(mutex_);
        chunks_.clear();
        offset_ = 0;
    }

private:
    static void pull(void* user, Uint8* stream, int len) {
        static_cast<SdlWaveOutput*>(user)->fill(stream, static_cast<size_t>(len));
    }
    void fill(Uint8* out, size_t len) {
        std::lock_guard lock(mutex_);
        size_t done = 0;
        while (done < len && !chunks_.empty()) {
            const auto& c = chunks_.front();
            const size_t n = std::min(len - done, c.size() - offset_);
            std::memcpy(out + done, c.data() + offset_, n);
            done += n;
            offset_ += n;
            if (offset_ == c.size()) {
                chunks_.pop_front();
                offset_ = 0;
            }
        }
        std::memset(out + done, 0, len - done);  // silence when nothing is queued
    }

    SDL_AudioDeviceID device_ = 0;
    bool inited_ = false;
    mutable std::mutex mutex_;
    std::deque<std::vector<uint8_t>> chunks_;
    size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<WaveOutput> open_sdl_wave_output() {
    auto out = std::make_unique<SdlWaveOutput>();
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace qv::wifi
