/*
 * Runs the reader thread behind a one-frame slot: offer fills the slot under the mutex and wakes
 * the thread, loop takes the frame, decodes its brightness picture and reports the first code
 * found, and stop raises the stopping flag and joins. busy_ stays set from offer until the read
 * ends, so frames arriving meanwhile are counted as dropped.
 */
#include "frame_reader.h"

#include "frame_picture.h"
#include "qr_capture.h"

namespace qv::qr {

FrameReader::FrameReader(CodeHandler on_code, Decoder decoder)
    : on_code_(std::move(on_code)),
      decoder_(decoder ? std::move(decoder) : Decoder(&qv::plat::read_qr)),
      thread_([this] { loop(); }) {}

FrameReader::~FrameReader() {
    stop();
}

bool FrameReader::offer(const QVideoFrame& frame) {
    std::lock_guard lock(mutex_);
    if (stopping_ || busy_) {
        ++dropped_;
        return false;
    }
    busy_ = true;
    slot_ = frame;
    cv_.notify_one();
    return true;
}

void FrameReader::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        slot_.reset();
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void FrameReader::loop() {
    for (;;) {
        QVideoFrame frame;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || slot_.has_value(); });
            // Stopping wins over a waiting frame; stop() has already emptied the slot.
            if (stopping_) return;
            frame = std::move(*slot_);
            slot_.reset();
        }
        const auto codes = decoder_(luminance_picture(frame));
        frame = QVideoFrame();  // the camera's buffer goes back before the answer
        ++read_;
        if (!codes.empty()) {
            // zbar names the symbology "QR-Code"; the screen knows it as QR.
            const QString& type = codes.front().type;
            on_code_(type == QLatin1String("QR-Code") ? QString::fromUtf8(k_qr_type) : type,
                     codes.front().text);
        }
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
}

}  // namespace qv::qr
