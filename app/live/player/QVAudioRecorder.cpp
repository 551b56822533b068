/*
 * Records microphone sound and cuts it into fixed-size buffers. The buffer size comes from
 * ComputeRecordBufferSize over record_format. The input device calls recorded on its thread, which
 * collects bytes in pending_ and hands each full buffer to the delegate while running_ is set.
 */
#include "app/live/player/QVAudioRecorder.h"

#include <cmath>

namespace qv::player {

audio_stream_description QVAudioRecorder::record_format() {
    audio_stream_description f;
    f.sample_rate = k_sample_rate;
    f.bytes_per_packet = 2;
    f.frames_per_packet = 1;
    f.bytes_per_frame = 2;
    f.channels = 1;
    f.bits_per_channel = 16;
    return f;
}

int64_t QVAudioRecorder::ComputeRecordBufferSize(const audio_stream_description& format,
                                                 float seconds, uint32_t max_packet_size) {
    // For the recording format: ceil(8000 × 0.02) = 160 frames.
    const auto frames = static_cast<int64_t>(std::ceil(format.sample_rate * seconds));
    // Frame size known: 160 × 2 = 320 bytes.
    if (format.bytes_per_frame > 0) return frames * format.bytes_per_frame;
    const int64_t packet_size =
        format.bytes_per_packet > 0 ? format.bytes_per_packet : max_packet_size;
    // Whole packets, truncated but at least one: 160 frames at 1024 frames per packet gives 0, so
    // 1 packet of max_packet_size.
    int64_t packets = format.frames_per_packet > 0 ? frames / format.frames_per_packet : frames;
    if (packets < 1) packets = 1;
    return packets * packet_size;
}

QVAudioRecorder::QVAudioRecorder(delegate_fn delegate)
    : delegate_(std::move(delegate)),
      buffer_bytes_(static_cast<int>(ComputeRecordBufferSize(record_format(), k_buffer_seconds))) {
    device_.open([this](const uint8_t* pcm, int length) { recorded(pcm, length); }, buffer_bytes_);
}

QVAudioRecorder::~QVAudioRecorder() {
    // Cleared before close, so a callback still running stops handing buffers on.
    running_ = false;
    device_.close();  // waits for a running callback
}

void QVAudioRecorder::start() {
    running_ = true;
    device_.start();
}

void QVAudioRecorder::stop() {
    running_ = false;
    device_.stop();
}

void QVAudioRecorder::recorded(const uint8_t* data, int length) {
    // running_ is checked at each byte, so a stop during a chunk stops at once.
    for (int i = 0; i < length && running_; ++i) {
        pending_.push_back(data[i]);
        // With 200-byte chunks: the first call keeps 200, the second fills 320 at its 120th byte,
        // hands it on, and keeps the last 80.
        if (static_cast<int>(pending_.size()) == buffer_bytes_) {
            delegate_(pending_.data(), buffer_bytes_);
            pending_.clear();
        }
    }
}

}  // namespace qv::player
