#include "app/platform/audio_io.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>

namespace qv::plat {
namespace {

// SDL's audio subsystem is up only while a device is open. Once up, its
// device-detection thread (ALSA's hot-plug watch) wakes ten times a second
// and rereads the sound configuration every few seconds for as long as the
// subsystem lives; the process would keep paying for that long after the
// last sound of a live view or a playback. Starting it again costs tens of
// milliseconds, paid by the next open on the thread that opens.
//
// Opens and closes come from several threads (the players' own threads,
// a short sound's), and SDL's subsystem start and stop are not safe to run
// concurrently with each other or with an open: one lock serialises them.
// Closing a device waits for its running callback, which never opens or
// closes a device, so holding the lock across it cannot deadlock.
class audio_subsystem {
public:
    // Opens a device with SDL's subsystem started for it; 0 (with SDL's
    // reason in error) when none opens.
    static SDL_AudioDeviceID open(int capture, const SDL_AudioSpec& want, QString* error) {
        std::lock_guard lock(mutex());
        if (open_devices() == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = QString::fromUtf8(SDL_GetError());
            return 0;
        }
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture, &want, nullptr, 0);
        if (device != 0) {
            ++open_devices();
        } else {
            *error = QString::fromUtf8(SDL_GetError());
            if (open_devices() == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return device;
    }

    // Closes the device; the last one closed stops the subsystem.
    static void close(SDL_AudioDeviceID device) {
        std::lock_guard lock(mutex());
        SDL_CloseAudioDevice(device);
        if (--open_devices() == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& open_devices() {
        static int n = 0;
        return n;
    }
};

}  // namespace

bool AudioOutput::open(int rate, int channels, Pull pull, int frames) {
    close();
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels == 2 ? 2 : 1);
    want.samples = static_cast<Uint16>(frames > 0 ? frames : k_buffer_bytes / (2 * want.channels));
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    pull_ = std::move(pull);
    device_ = audio_subsystem::open(0, want, &error_);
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
    if (device_ != 0) audio_subsystem::close(device_);
    device_ = 0;
}

bool AudioInput::open(Push push, int buffer_bytes) {
    close();
    SDL_AudioSpec want{};
    want.freq = k_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(buffer_bytes / 2);
    want.callback = &AudioInput::callback;
    want.userdata = this;
    push_ = std::move(push);
    device_ = audio_subsystem::open(1, want, &error_);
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
    if (device_ != 0) audio_subsystem::close(device_);
    device_ = 0;
}

}  // namespace qv::plat
