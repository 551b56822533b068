#include "app/platform/audio_io.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>

namespace qv::plat {
namespace {

// SDL's audio subsystem starts once, on first use, and stays for the process.
bool audio_ready(QString* error) {
    static std::once_flag once;
    static bool ok = false;
    static QString why;
    std::call_once(once, [] {
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!ok) why = QString::fromUtf8(SDL_GetError());
    });
    if (!ok && error != nullptr) *error = why;
    return ok;
}

}  // namespace

bool AudioOutput::open(int rate, int channels, Pull pull, int frames) {
    close();
    if (!audio_ready(&error_)) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels == 2 ? 2 : 1);
    want.samples = static_cast<Uint16>(frames > 0 ? frames : k_buffer_bytes / (2 * want.channels));
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    pull_ = std::move(pull);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) error_ = QString::fromUtf8(SDL_GetError());
    return device_ != 0;
}

void AudioOutput::callback(void* self, uint8_t* stream, int len) {
    auto* out = static_cast<AudioOutput*>(self);
    int filled = out->pull_ ? out->pull_(stream, len) : 0;
    if (filled < 0) filled = 0;
    if (filled > len) filled = len;
    std::memset(stream + filled, 0, static_cast<size_t>(len - filled));
    if (out->volume_ < 1.0f) {
        auto* s = reinterpret_cast<int16_t*>(stream);
        for (int i = 0; i < len / 2; ++i) s[i] = static_cast<int16_t>(s[i] * out->volume_);
    }
}

void AudioOutput::start() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void AudioOutput::stop() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void AudioOutput::close() {
    // Closing waits for a running callback, so none runs after this.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool AudioInput::open(Push push, int buffer_bytes) {
    close();
    if (!audio_ready(&error_)) return false;
    SDL_AudioSpec want{};
    want.freq = k_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(buffer_bytes / 2);
    want.callback = &AudioInput::callback;
    want.userdata = this;
    push_ = std::move(push);
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, nullptr, 0);
    if (device_ == 0) error_ = QString::fromUtf8(SDL_GetError());
    return device_ != 0;
}

void AudioInput::callback(void* self, uint8_t* stream, int len) {
    auto* in = static_cast<AudioInput*>(self);
    if (in->push_) in->push_(stream, len);
}

void AudioInput::start() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void AudioInput::stop() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void AudioInput::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

}  // namespace qv::plat
