#pragma once
// Codes read from live video. A feed (the default camera; a player in
// tests) fills the source's video sink; every frame goes to the preview
// through the sink and is offered to a FrameReader, which reads it on a
// thread of its own and drops the frames that come while it is busy.
//
//   UI thread                                  reader thread
//   feed start/stop, sink frames --offer-->    brightness picture, zbar,
//   failure of the feed (posted)               on_code(type, text)
//
// The sink, the feed and the reader belong to the source and are driven on
// the UI thread. stop() stops the feed, cuts the sink's frames off from the
// reader and joins the reader's thread; after it no thread and no frame
// callback of the source is left. Locks: only the reader's own.

#include <functional>
#include <memory>

#include "qr_capture.h"

class QVideoSink;

namespace qv::qr {

class VideoFeed {
public:
    virtual ~VideoFeed() = default;
    // Starts filling sink with frames; false when it cannot (no camera,
    // access refused). The sink outlives the feed's run.
    virtual bool start(QVideoSink* sink) = 0;
    // Idempotent; no frame reaches the sink afterwards.
    virtual void stop() = 0;
    // The feed ended by itself after starting (UI thread).
    void setFailureHandler(std::function<void()> on_failure) {
        on_failure_ = std::move(on_failure);
    }

protected:
    void failed() const {
        if (on_failure_) on_failure_();
    }

private:
    std::function<void()> on_failure_;
};

// The system's default camera.
std::unique_ptr<VideoFeed> camera_feed();

// A capture source reading the frames of feed.
std::unique_ptr<QrCaptureSource> video_capture_source(std::unique_ptr<VideoFeed> feed);

}  // namespace qv::qr
