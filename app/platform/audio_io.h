#pragma once
// Sound out and in, on SDL2 (the phone's audio queues). Output: signed
// 16-bit PCM at any rate, one or two channels; SDL's thread pulls each
// buffer from the caller's function, which fills what it has and leaves the
// rest silent. Input: 8 kHz mono 16-bit in buffers of 320 bytes (20 ms),
// handed to the caller's function on SDL's thread. Start and stop take
// effect at once. Tests run SDL's "disk" driver with files.
//
// Threads: each open device has SDL's thread, which calls the caller's
// function and ends with close(). SDL's audio subsystem (and its device
// detection thread) runs only while some device is open, so nothing of the
// sound stays behind once the last one is closed.

#include <QString>
#include <cstdint>
#include <functional>

namespace qv::plat {

class AudioOutput {
public:
    // Fills up to len bytes; returns how many it filled (the rest is zeroed).
    using Pull = std::function<int(uint8_t* buffer, int len)>;
    // The size of one buffer the pull fills.
    static constexpr int k_buffer_bytes = 4096;

    AudioOutput() = default;
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // False (with SDL's reason in error()) when no device opens. frames:
    // how many frames each pull fills (0: k_buffer_bytes' worth); fewer
    // frames mean less delay and more calls.
    bool open(int rate, int channels, Pull pull, int frames = 0);
    void start();
    void stop();
    void close();
    // 0.0 to 1.0.
    void setVolume(float v) { volume_ = v; }
    bool isOpen() const { return device_ != 0; }
    QString error() const { return error_; }

private:
    static void callback(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    Pull pull_;
    float volume_ = 1.0f;
    QString error_;
};

class AudioInput {
public:
    using Push = std::function<void(const uint8_t* pcm, int len)>;
    static constexpr int k_rate = 8000;
    static constexpr int k_buffer_bytes = 320;  // 20 ms of 8 kHz mono 16-bit

    AudioInput() = default;
    ~AudioInput() { close(); }
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // buffer_bytes: the size of each buffer handed to push.
    bool open(Push push, int buffer_bytes = k_buffer_bytes);
    void start();
    void stop();
    void close();
    bool isOpen() const { return device_ != 0; }
    QString error() const { return error_; }

private:
    static void callback(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    Push push_;
    QString error_;
};

}  // namespace qv::plat
