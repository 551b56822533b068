#pragma once
// Records the microphone at 8000 Hz, mono, 16 bits, in 20 ms buffers, and
// hands every buffer to its delegate on the input's own thread. Over SDL2's
// capture device (tests use SDL's "disk" driver, which reads a file).

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/platform/audio_io.h"

namespace qv::player {

// The parts of a PCM format the buffer size depends on.
struct audio_stream_description {
    double sample_rate = 0;
    uint32_t bytes_per_packet = 0;
    uint32_t frames_per_packet = 0;
    uint32_t bytes_per_frame = 0;
    uint32_t channels = 0;
    uint32_t bits_per_channel = 0;
};

class QVAudioRecorder {
public:
    // The delegate gets the recorded bytes and their count.
    using delegate_fn = std::function<void(const void* pcm, int bytes)>;

    static constexpr int k_sample_rate = 8000;
    static constexpr float k_buffer_seconds = 0.02f;

    explicit QVAudioRecorder(delegate_fn delegate);
    ~QVAudioRecorder();
    QVAudioRecorder(const QVAudioRecorder&) = delete;
    QVAudioRecorder& operator=(const QVAudioRecorder&) = delete;

    // The recording format: 8000 Hz, 2 bytes per frame and packet, mono.
    static audio_stream_description record_format();
    // Bytes for seconds of format: frames rounded up, times the frame size
    // (or whole packets when the frame size is unknown; max_packet_size
    // stands in for an unknown packet size).
    static int64_t ComputeRecordBufferSize(const audio_stream_description& format, float seconds,
                                           uint32_t max_packet_size = 0);

    void start();
    // Immediately; no buffer reaches the delegate afterwards.
    void stop();
    bool IsRunning() const { return running_; }
    int buffer_bytes() const { return buffer_bytes_; }

    // The input's callback with what was recorded, cut into buffers.
    void recorded(const uint8_t* data, int length);

private:
    delegate_fn delegate_;
    std::atomic<bool> running_{false};
    int buffer_bytes_;
    std::vector<uint8_t> pending_;  // the input thread's partial buffer
    // Last, so it closes (waiting for a running callback) first.
    qv::plat::AudioInput device_;
};

}  // namespace qv::player
