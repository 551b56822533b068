#pragma once
// A camera-like H.264 clip for the benchmarks that time a first picture:
// the tests' clips are smooth gradients whose key frame is a few kilobytes,
// while a real 720p camera sends key frames of tens of kilobytes, whose
// transfer and decode are what a user waits for. This one is a still scene
// of textured blocks over a gradient with a little noise moving each frame,
// encoded with libx264 at the quality whose key frame comes closest to the
// asked size.

#include <random>
#include <string>
#include <vector>

#include "tests/codec/support/h264_clip.h"
#include "tests/device_proxy/support/h264_file.h"

namespace bench_clip {

using bytes = std::vector<uint8_t>;

// Qualities tried, best first: the first whose key frame is at most the
// asked size is kept.
inline constexpr int k_crf_first = 16;
inline constexpr int k_crf_last = 40;

inline void fill_scene(AVFrame* f, int index) {
    std::mt19937 rng(7);  // the same scene every frame
    std::mt19937 noise(static_cast<unsigned>(index) + 11);
    const int w = f->width, h = f->height;
    // Blocks of 16 x 16 with a level and a texture of their own, like the
    // edges and surfaces of a room.
    constexpr int k_block = 16;
    const int bw = (w + k_block - 1) / k_block, bh = (h + k_block - 1) / k_block;
    std::vector<uint8_t> level(static_cast<size_t>(bw) * bh), texture(level.size());
    for (size_t i = 0; i < level.size(); ++i) {
        level[i] = static_cast<uint8_t>(40 + rng() % 170);
        texture[i] = static_cast<uint8_t>(rng() % 24);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t b = static_cast<size_t>(y / k_block) * bw + x / k_block;
            const int t = texture[b] ? static_cast<int>((x * 7 + y * 13) % (texture[b] + 1)) : 0;
            const int n = static_cast<int>(noise() % 5) - 2;
            int v = (level[b] * 3 + (x + y) / 8) / 4 + t + n;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(v);
        }
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const size_t b = static_cast<size_t>(y * 2 / k_block) * bw + x * 2 / k_block;
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(96 + level[b] / 4);
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(160 - level[b] / 5);
        }
}

// Frames of the scene at one quality; false when the encoder is missing.
inline bool encode(int width, int height, int frames, int crf, std::vector<bytes>& out) {
    media_test::h264_clip_settings settings;
    settings.gop = frames;
    settings.preset = "veryfast";
    settings.crf = crf;
    settings.fill = fill_scene;
    media_test::h264_clip clip;
    const bool made = media_test::make_h264_clip(width, height, frames, &clip, settings);
    out = std::move(clip.packets);
    return made;
}

// The clip as an Annex-B file for the simulated camera, removed with this
// object; its first frame is the key frame.
class camera_clip {
public:
    bool make(int width, int height, int frames, size_t key_frame_bytes) {
        std::vector<bytes> packets, larger;
        for (int crf = k_crf_first; crf <= k_crf_last; ++crf) {
            if (!encode(width, height, frames, crf, packets)) return false;
            if (packets.front().size() <= key_frame_bytes) {
                // The quality before may come closer from above.
                if (!larger.empty() && larger.front().size() - key_frame_bytes <
                                           key_frame_bytes - packets.front().size())
                    packets.swap(larger);
                break;
            }
            larger.swap(packets);
        }
        key_frame_bytes_ = packets.front().size();
        media_test::h264_clip clip;
        clip.width = width;
        clip.height = height;
        clip.packets = std::move(packets);
        return file_.write(clip);
    }

    const std::string& path() const { return file_.path(); }
    size_t key_frame_bytes() const { return key_frame_bytes_; }

private:
    session_test::h264_file file_;
    size_t key_frame_bytes_ = 0;
};

}  // namespace bench_clip
