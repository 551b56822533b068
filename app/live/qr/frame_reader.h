#pragma once
// Looks for QR codes in the frames of a video, one frame at a time, on a
// thread of its own.
//
//   UI thread (frames)          reader thread
//   offer(frame) ---- slot ---> takes it, makes its brightness picture,
//   stop(): closes, joins        reads it with zbar, on_code(type, text)
//
// The slot holds at most one frame: a frame offered while another waits or
// is being read is dropped, so a slow reader never piles frames up (a
// camera delivers 30 a second whatever the reader manages). One lock, the
// reader's own, guards the slot and the flags; on_code runs without it, on
// the reader thread, and must not call stop() (stop() waits for that
// thread). After stop() returns no on_code runs and no frame is held.

#include <QVideoFrame>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/platform/qr_reader.h"

namespace qv::qr {

class FrameReader {
public:
    using CodeHandler = std::function<void(const QString& type, const QString& text)>;
    using Decoder = std::function<std::vector<qv::plat::QrResult>(const QImage& picture)>;

    // decoder defaults to zbar reading QR codes only.
    explicit FrameReader(CodeHandler on_code, Decoder decoder = {});
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Any thread. False when the frame was dropped.
    bool offer(const QVideoFrame& frame);
    void stop();

    // Frames read and frames dropped so far.
    int read() const { return read_.load(); }
    int dropped() const { return dropped_.load(); }

private:
    void loop();

    CodeHandler on_code_;
    Decoder decoder_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<QVideoFrame> slot_;
    bool busy_ = false;  // a frame is in the slot or being read
    bool stopping_ = false;
    std::atomic<int> read_{0};
    std::atomic<int> dropped_{0};
    std::thread thread_;
};

}  // namespace qv::qr
