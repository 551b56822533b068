#pragma once
// What FFmpeg's H.264 decoder in the test's own process says of the pictures
// it decodes without the pictures they refer to, or of bytes that are no
// part of the stream, for as long as a DecoderReports lives: the SDK's video
// decoder is FFmpeg's (the window tests run the application on it in their
// own process), so the decoder's own log is where a picture decoded from the
// middle of a group of pictures, or a media head taken for a slice, shows.
//
// Counted from the H.264 decoder only: whatever it logs as a warning or an
// error (a parameter set that was never seen, a missing reference, concealed
// blocks, a slice it cannot parse), and the gap in the frame numbers it
// fills in for references that never came, which it logs for debugging
// only. A stream decoded whole from its key frames gives none of them.
//
// The log goes on to FFmpeg's default handler as before.
//
//   qv::test::DecoderReports reports;
//   ... play ...
//   EXPECT_TRUE(reports.lines().empty()) << reports.text();

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qv::test {

class DecoderReports {
public:
    DecoderReports() {
        // Installed once, before the decoders it listens to log, and kept:
        // the handler is one pointer of the library that decoder threads
        // read.
        static std::once_flag installed;
        std::call_once(installed, [] { av_log_set_callback(&DecoderReports::on_log); });
        std::lock_guard lock(mutex());
        listener() = this;
    }
    ~DecoderReports() {
        std::lock_guard lock(mutex());
        listener() = nullptr;
    }
    DecoderReports(const DecoderReports&) = delete;
    DecoderReports& operator=(const DecoderReports&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex());
        return lines_;
    }
    // The lines, one after the other, for a failure's message.
    std::string text() const {
        std::string out;
        for (const std::string& l : lines()) out += l;
        return out;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static DecoderReports*& listener() {
        static DecoderReports* l = nullptr;
        return l;
    }

    static bool from_h264(void* context) {
        if (context == nullptr) return false;
        const AVClass* c = *static_cast<const AVClass* const*>(context);
        return c != nullptr && c->item_name != nullptr &&
               std::strcmp(c->item_name(context), "h264") == 0;
    }

    static void on_log(void* context, int level, const char* format, va_list args) {
        va_list mine;
        va_copy(mine, args);
        av_log_default_callback(context, level, format, args);
        if (from_h264(context)) {
            char line[512];
            std::vsnprintf(line, sizeof line, format, mine);
            if (level <= AV_LOG_WARNING || std::strstr(line, "Frame num gap") != nullptr) {
                std::lock_guard lock(mutex());
                if (DecoderReports* l = listener()) l->lines_.emplace_back(line);
            }
        }
        va_end(mine);
    }

    std::vector<std::string> lines_;
};

}  // namespace qv::test
