/*
 * Plays queued byte chunks on the platform's audio output. Writers append whole chunks under a
 * mutex. The device's pull callback copies from the front chunk, remembering how far into it it
 * got, and fills the rest of its buffer with zeros. open_sdl_wave_output returns nothing when the
 * device cannot be opened, so the caller can fall back to another output.
 */
#include "sdl_wave_output.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "app/platform/audio_io.h"

namespace qv::wifi {
namespace {

// Samples per device buffer: 64 ms at 8000 per second.
constexpr int k_device_samples = 512;

class SdlWaveOutput : public WaveOutput {
public:
    bool open() {
        return device_.open(
            k_wave_rate, 1,
            [this](uint8_t* out, int len) {
                // The callback always reports the whole buffer as filled, because fill pads any
                // shortfall with silence.
                fill(out, static_cast<size_t>(len));
                return len;
            },
            k_device_samples);
    }
    ~SdlWaveOutput() override { stop(); }

    void start(size_t empty_bytes) override {
        if (!device_.isOpen()) return;
        {
            std::lock_guard lock(mutex_);
            // The lead-in is queued as a chunk of zero bytes before the device starts, so it plays
            // ahead of anything enqueued later.
            chunks_.emplace_back(empty_bytes, 0);
        }
        device_.start();
    }
    void enqueue(const uint8_t* bytes, size_t n) override {
        std::lock_guard lock(mutex_);
        chunks_.emplace_back(bytes, bytes + n);
    }
    size_t queued() const override {
        std::lock_guard lock(mutex_);
        // Counts chunks, not bytes: a chunk that is partly played still counts as one.
        return chunks_.size();
    }
    // Closing waits for a running pull: none runs after this.
    void stop() override { device_.close(); }
    void reset() override {
        std::lock_guard lock(mutex_);
        chunks_.clear();
        // offset_ indexes into the front chunk, so it must be cleared together with the chunks.
        offset_ = 0;
    }

private:
    void fill(uint8_t* out, size_t len) {
        std::lock_guard lock(mutex_);
        size_t done = 0;
        while (done < len && !chunks_.empty()) {
            const auto& c = chunks_.front();
            // With a 1024-byte request and 800-byte chunks: 800 bytes come from the first chunk,
            // which is popped, then 224 from the next, leaving offset_ at 224.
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

    mutable std::mutex mutex_;
    std::deque<std::vector<uint8_t>> chunks_;
    size_t offset_ = 0;
    // Last, so it closes (waiting for a running pull) before the chunks go.
    qv::plat::AudioOutput device_;
};

}  // namespace

std::unique_ptr<WaveOutput> open_sdl_wave_output() {
    auto out = std::make_unique<SdlWaveOutput>();
    // Nothing when no audio device opens.
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace qv::wifi
