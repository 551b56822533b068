#pragma once
// Test helpers for record files: a temporary folder, frame payloads as the
// device session delivers them, recordings made with the writer, and
// version-1/2 files built byte by byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "utility/frame_data.h"
#include "utility/local_record.h"
#include "utility/record_format.h"

namespace record_test {

using bytes_t = std::vector<unsigned char>;

// A folder under /tmp removed with everything in it at the end.
class temp_dir {
public:
    temp_dir() {
        char tmpl[] = "/tmp/qv_record_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        if (made) path_ = made;
    }
    ~temp_dir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline bytes_t read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const bytes_t& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

inline uint32_t u32_at(const bytes_t& b, size_t off) {
    return utility::record_format::load_u32(b.data() + off);
}
inline uint64_t u64_at(const bytes_t& b, size_t off) {
    return utility::record_format::load_u64(b.data() + off);
}
inline void put_u32(bytes_t& b, size_t off, uint32_t v) {
    if (b.size() < off + 4) b.resize(off + 4);
    utility::record_format::store_u32(b.data() + off, v);
}
inline void put_u64(bytes_t& b, size_t off, uint64_t v) {
    if (b.size() < off + 8) b.resize(off + 8);
    utility::record_format::store_u64(b.data() + off, v);
}
inline void append_u32(bytes_t& b, uint32_t v) {
    put_u32(b, b.size(), v);
}
inline void append_u64(bytes_t& b, uint64_t v) {
    put_u64(b, b.size(), v);
}

// Coded bytes that never contain 00 00 00 01 by accident.
inline void append_filler(bytes_t& b, uint32_t n, unsigned char seed) {
    for (uint32_t i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(0x80 | ((seed + i) & 0x7F)));
}

// The bytes of one live frame: the 16-byte media head (when asked for), then
// for video a start code and coded bytes, for audio coded bytes only.
inline bytes_t frame_payload(int16_t device_type, uint64_t ts, uint32_t coded,
                             bool media_head = true) {
    bytes_t b;
    if (media_head) {
        const uint16_t source = device_type == 5 || device_type == 6 ? 4 : 1;
        const uint16_t head[4] = {0, source, 0, static_cast<uint16_t>(device_type)};
        b.resize(8);
        std::memcpy(b.data(), head, 8);
        append_u64(b, ts);
    }
    const bool video = device_type == 0 || device_type == 1;
    if (video) {
        b.insert(b.end(), {0, 0, 0, 1, static_cast<unsigned char>(device_type == 1 ? 0x65 : 0x41)});
        if (coded >= 5)
            coded -= 5;
        else
            coded = 0;
    }
    append_filler(b, coded, static_cast<unsigned char>(ts));
    return b;
}

struct frame_spec {
    int16_t device_type;
    uint64_t ts;
    uint32_t coded;  // coded bytes after the media head
};

inline _LOCAL_RECORD_PARAM_INL record_param(const std::string& path) {
    _LOCAL_RECORD_PARAM_INL p{};
    std::strncpy(p.path, path.c_str(), sizeof p.path - 1);
    p.video_format = 1;
    p.video_frame_rate = 25;
    p.video_width = 640;
    p.video_height = 480;
    p.audio_format = 2;
    p.audio_channels = 1;
    p.audio_sample_rate = 8000;
    p.record_type = 7;
    std::strcpy(p.serial, "SN0001");
    std::strcpy(p.name, "front door");
    return p;
}

// Records one frame through a writer reference; the result code.
inline int record_frame(const local_record_r& w, const frame_spec& f, uint32_t* seconds = nullptr,
                        bool media_head = true) {
    bytes_t data = frame_payload(f.device_type, f.ts, f.coded, media_head);
    PROTO_FRAME_DATA_ frame{};
    frame.frame_type = static_cast<uint16_t>(f.device_type);
    frame.time = f.ts;
    frame.length = static_cast<uint32_t>(data.size());
    frame.data = data.data();
    uint32_t s = 0;
    const int r = w.record(&frame, seconds ? seconds : &s);
    return r;
}

// A finished recording of the frames, written through the registered writer.
inline void make_recording(const std::string& path, const std::vector<frame_spec>& frames,
                           bool finish = true, bool media_head = true) {
    local_record_r w;
    w.x_new_instance();
    ASSERT_EQ(w.init(record_param(path)), 0);
    for (const frame_spec& f : frames) ASSERT_EQ(record_frame(w, f, nullptr, media_head), 0);
    // Dropping the writer would finish the file; a crash does not. The
    // unfinished image is what the file held before uninit.
    const bytes_t unfinished = finish ? bytes_t() : read_file(path);
    ASSERT_EQ(w.uninit(), 0);
    w.release();
    if (!finish) write_file(path, unfinished);
}

// Video at 25 frames per second with a key frame every gop frames and audio
// every 40 ms between the video frames, starting at stream time t0.
inline std::vector<frame_spec> stream(uint64_t t0, uint64_t ms, uint32_t gop = 50,
                                      bool audio = false, uint32_t video_bytes = 300) {
    std::vector<frame_spec> out;
    uint32_t n = 0;
    for (uint64_t t = 0; t <= ms; t += 40, ++n) {
        out.push_back({static_cast<int16_t>(n % gop == 0 ? 1 : 0), t0 + t,
                       n % gop == 0 ? video_bytes * 4 : video_bytes});
        if (audio && t + 20 <= ms) out.push_back({5, t0 + t + 20, 37});
    }
    return out;
}

// A version-1 or version-2 file: header, records without padding, and an
// optional end block.
class legacy_file {
public:
    explicit legacy_file(int version) : version_(version) {
        head_size_ = version == 1 ? 12 : 16;
        data_.assign(version == 1 ? 256 : 224, 0);
        const char* magic = version == 1 ? "qvv v1.0" : "qvv v2.0";
        std::memcpy(data_.data(), magic, 8);
        put_u32(data_, 32, static_cast<uint32_t>(data_.size()));
        for (uint32_t i = 0; i < 7; ++i) put_u32(data_, 36 + 4 * i, 100 + i);
        if (version == 1) {
            std::strcpy(reinterpret_cast<char*>(data_.data() + 120), "SN-V1");
            std::strcpy(reinterpret_cast<char*>(data_.data() + 188), "old camera");
        } else {
            std::strcpy(reinterpret_cast<char*>(data_.data() + 88), "SN-V2");
            std::strcpy(reinterpret_cast<char*>(data_.data() + 156), "old camera");
        }
    }
    void set_seconds(uint32_t s) { put_u32(data_, 64, s); }
    void set_times(uint64_t start, uint64_t end) {
        put_u64(data_, 68, start);
        put_u64(data_, 76, end);
    }
    void set_texts(const char* start, const char* end) {
        std::memset(data_.data() + 68, 0, 52);
        std::strcpy(reinterpret_cast<char*>(data_.data() + 68), start);
        std::strcpy(reinterpret_cast<char*>(data_.data() + 92), end);
    }
    // Appends a record; the payload has no media head (older writers).
    size_t add(uint32_t type, uint64_t time, const bytes_t& payload) {
        const size_t at = data_.size();
        append_u32(data_, type);
        if (version_ == 1)
            append_u32(data_, static_cast<uint32_t>(time));
        else
            append_u64(data_, time);
        append_u32(data_, static_cast<uint32_t>(payload.size()));
        data_.insert(data_.end(), payload.begin(), payload.end());
        return at;
    }
    size_t add_video(uint32_t type, uint64_t time, uint32_t coded = 200, bool media_head = false) {
        return add(type, time, frame_payload(static_cast<int16_t>(type), time, coded, media_head));
    }
    void add_end_block(uint32_t data_end) {
        const char tag[] = "qvv end of frames";
        bytes_t block(32, 0);
        std::memcpy(block.data(), tag, sizeof tag - 1);
        data_.insert(data_.end(), block.begin(), block.end());
        append_u32(data_, data_end);
    }
    size_t size() const { return data_.size(); }
    bytes_t& bytes() { return data_; }
    void save(const std::string& path) const { write_file(path, data_); }

private:
    int version_;
    uint32_t head_size_;
    bytes_t data_;
};

}  // namespace record_test
