#pragma once
// The application's side of the road's frame functions: live frames copied
// (and appended to a local recording) on the SDK thread that delivers them,
// remote playback frames counted to the end of the file, local playback
// frames counted to the end, and a bitmap written as a BMP file.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "tests/support/packed_value.h"

namespace road {

// How long the road waits for frames the camera has been asked for; only a
// stalled stream comes near it, also under the sanitizers.
inline constexpr std::chrono::seconds k_frames_limit{30};

// Every live frame of one stream, copied during the call. With a recorder,
// the frame is also appended to the recording as it arrives; the recorder is
// closed only after the stream's close has returned, so no write overlaps it.
class live_frames {
public:
    static void on_frame(void* user, _FRAME_DATA* frame, unsigned error) {
        static_cast<live_frames*>(user)->add(frame, error);
    }

    explicit live_frames(sdk_local_record_handle recorder = nullptr) : recorder_(recorder) {}

    // Until n frames have arrived or the stream failed; false on a time-out.
    bool wait(std::size_t n) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, k_frames_limit, [&] { return frames_.size() >= n || error_; });
    }
    // The frames (head and media), once the stream's close has returned.
    std::vector<std::string> frames() const {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }
    int recorded() const {
        std::lock_guard<std::mutex> g(m_);
        return recorded_;
    }
    unsigned error() const {
        std::lock_guard<std::mutex> g(m_);
        return error_;
    }

private:
    void add(_FRAME_DATA* frame, unsigned error) {
        bool written = false;
        if (frame && frame->data && frame->length > sizeof(_FRAME_INFO) && recorder_) {
            unsigned seconds = 0;
            written = sdk_local_record_write(recorder_, frame, &seconds) == 0;
        }
        std::lock_guard<std::mutex> g(m_);
        if (!frame) {
            error_ = error ? error : ~0u;
        } else if (frame->data && frame->length > sizeof(_FRAME_INFO)) {
            frames_.emplace_back(static_cast<const char*>(frame->data),
                                 qv_test::val(frame->length));
            if (written) ++recorded_;
        }
        cv_.notify_all();
    }

    sdk_local_record_handle const recorder_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> frames_;
    int recorded_ = 0;
    unsigned error_ = 0;
};

// Media frames counted until the all-zero record that ends the file, or a
// failure.
class frames_to_end {
public:
    // Until the end of the file or a failure; false on a time-out.
    bool wait_end() {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, k_frames_limit, [&] { return ended_ || error_; });
    }
    int frames() const {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }
    bool ended() const {
        std::lock_guard<std::mutex> g(m_);
        return ended_;
    }
    unsigned error() const {
        std::lock_guard<std::mutex> g(m_);
        return error_;
    }

protected:
    void failed(unsigned error) {
        std::lock_guard<std::mutex> g(m_);
        error_ = error ? error : ~0u;
        cv_.notify_all();
    }
    void add(const void* data, std::size_t length) {
        std::lock_guard<std::mutex> g(m_);
        if (length == 0 && !data)
            ended_ = true;
        else
            ++frames_;
        cv_.notify_all();
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    int frames_ = 0;
    bool ended_ = false;
    unsigned error_ = 0;
};

// Remote playback, counted to its end.
class remote_frames : public frames_to_end {
public:
    static void on_frame(void* user, bool, _FRAME_DATA* frame, unsigned error) {
        auto* self = static_cast<remote_frames*>(user);
        if (!frame)
            self->failed(error);
        else
            self->add(frame->data, frame->length);
    }
};

// Local playback, counted to its end: it has no failures to tell.
class local_frames : public frames_to_end {
public:
    static void on_frame(void* user, _PLAYBACK_FRAME* frame) {
        static_cast<local_frames*>(user)->add(frame->data, static_cast<std::size_t>(frame->length));
    }
};

// A BMP file of the bitmap: file header, info header (and masks), pixels.
// The file's size, or -1.
inline long write_bmp(const std::string& path, sdk_bitmap_handle bitmap) {
    void* header = nullptr;
    void* pixels = nullptr;
    unsigned size = 0;
    if (sdk_bitmap_get_info_header(bitmap, &header) != 0 ||
        sdk_bitmap_get_data(bitmap, &size, &pixels) != 0 || !header || !pixels)
        return -1;
    QV_BITMAPINFOHEADER_EX hd;
    std::memcpy(&hd, header, sizeof hd);
    const uint32_t header_size = hd.biBitCount == 16 ? 52 : 40;
    const uint32_t offset = 14 + header_size;
    const uint32_t total = offset + size;
    unsigned char file_header[14] = {'B', 'M'};
    std::memcpy(file_header + 2, &total, 4);
    std::memcpy(file_header + 10, &offset, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(file_header, 1, sizeof file_header, f);
    std::fwrite(&hd, 1, header_size, f);
    std::fwrite(pixels, 1, size, f);
    return std::fclose(f) == 0 ? static_cast<long>(total) : -1;
}

}  // namespace road
