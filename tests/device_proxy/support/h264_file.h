#pragma once
// An H.264 Annex-B file for the simulated camera to stream, encoded at test
// time with libx264, and the coded pictures it holds, one per frame.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/support/h264_clip.h"

namespace session_test {

// The file is removed with this object.
class h264_file {
public:
    h264_file() = default;
    h264_file(const h264_file&) = delete;
    h264_file& operator=(const h264_file&) = delete;

    // Frames of width x height with a key frame every gop frames. False when
    // the library has no libx264 encoder or the file cannot be written.
    bool make(int frames, int gop, int width = 160, int height = 120) {
        media_test::h264_clip clip;
        if (!media_test::make_h264_clip(width, height, frames, &clip, gop)) return false;
        return write(clip);
    }

    // The clip's frames, one after the other. False when the file cannot be
    // written.
    bool write(const media_test::h264_clip& clip) {
        char name[] = "/tmp/qv_h264_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) return false;
        ::close(fd);
        path_ = name;
        FILE* out = std::fopen(name, "wb");
        if (!out) return false;
        for (const media_test::bytes& p : clip.packets) {
            std::fwrite(p.data(), 1, p.size(), out);
            pictures_.emplace_back(p.begin(), p.end());
        }
        return std::fclose(out) == 0;
    }
    ~h264_file() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }
    const std::vector<std::string>& pictures() const { return pictures_; }

private:
    std::string path_;
    std::vector<std::string> pictures_;
};

}  // namespace session_test
