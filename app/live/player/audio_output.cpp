#include "app/live/player/audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace qv::player {

namespace {
// Frames SDL asks for per callback: 20 ms at 8 kHz.
constexpr uint16_t k_device_frames = 160;

}  // namespace

bool sdl_audio_ready() {
    // SDL keeps its driver state for the life of the process.
    static const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return ready;
}

audio_output::audio_output(int sample_rate, int channels, int buffer_count, int buffer_bytes,
                           refill_fn refill)
    : refill_(std::move(refill)),
      buffers_(buffer_count, std::vector<uint8_t>(buffer_bytes, 0)),
      sizes_(buffer_count, 0) {
    if (!sdl_audio_ready()) return;
    SDL_AudioSpec want{};
    want.freq = sample_rate > 0 ? sample_rate : 8000;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<uint8_t>(channels > 0 ? channels : 1);
    want.samples = k_device_frames;
    want.callback = &audio_output::pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

audio_output::~audio_output() {
    if (device_) SDL_CloseAudioDevice(device_);
}

void audio_output::prime(int n) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        const int size = std::clamp(n, 0, static_cast<int>(buffers_[i].size()));
        std::fill_n(buffers_[i].begin(), size, 0);
        sizes_[i] = size;
    }
    current_ = 0;
    offset_ = 0;
    primed_ = true;
}

void audio_output::start() {
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

void audio_output::stop() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

void audio_output::pull(void* self, uint8_t* stream, int len) {
    static_cast<audio_output*>(self)->pull(stream, len);
}

void audio_output::pull(uint8_t* stream, int len) {
    std::lock_guard lock(mutex_);
    int filled = 0;
    // Buffers that are empty after their refill play nothing; a bounded
    // number of empty turns keeps the callback from spinning.
    int empty_turns = 0;
    while (filled < len && empty_turns < static_cast<int>(buffers_.size()) * 2) {
        if (!primed_ || offset_ >= sizes_[current_]) {
            if (primed_) current_ = (current_ + 1) % buffers_.size();
            primed_ = true;
            sizes_[current_] = refill_(buffers_[current_].data(), sizes_[current_]);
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
    if (filled < len) std::memset(stream + filled, 0, len - filled);
}

}  // namespace qv::player
