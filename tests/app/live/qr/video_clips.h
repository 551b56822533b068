#pragma once
// Video in place of a camera for the scanning tests: clips made at test time
// (clip_tools.h), looped into the capture's own video sink by the
// application's clip feed.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

#include "app/live/qr/clip_feed.h"
#include "app/live/qr/video_capture.h"
#include "tests/app/live/qr/clip_tools.h"

namespace qv::test {

// How long a test waits for the first frames of a clip: the first player of
// a test program starts GStreamer, which scans its plugins into the test's
// fresh cache folder, and under ASan on a loaded machine that alone can
// take many seconds. Only a broken path waits this long.
inline constexpr int k_first_frames_ms = 60000;

// What happened to the player feeds of a test (UI thread only).
struct FeedLog {
    int started = 0;
    int stopped = 0;
    int destroyed = 0;
    QString error;
};

// The camera's stand-in: the application's own clip feed (the one the demo
// scans with), counted.
class PlayerFeed : public qv::qr::VideoFeed {
public:
    PlayerFeed(QString clip, std::shared_ptr<FeedLog> log)
        : clip_(qv::qr::clip_feed(clip)), log_(std::move(log)) {
        clip_->setFailureHandler([this] {
            log_->error = QStringLiteral("the clip could not be played");
            failed();
        });
    }
    ~PlayerFeed() override {
        stop();
        ++log_->destroyed;
    }
    bool start(QVideoSink* sink) override {
        running_ = clip_->start(sink);
        ++log_->started;
        return running_;
    }
    void stop() override {
        if (!running_) return;
        clip_->stop();
        running_ = false;
        ++log_->stopped;
    }

private:
    std::unique_ptr<qv::qr::VideoFeed> clip_;
    std::shared_ptr<FeedLog> log_;
    bool running_ = false;
};

// Installs clip as what the scanning screen's camera sees.
inline void use_clip(const QString& clip, std::shared_ptr<FeedLog> log) {
    qv::qr::set_capture_source_factory([clip, log] {
        return qv::qr::video_capture_source(std::make_unique<PlayerFeed>(clip, log));
    });
}

// A 320x240 clip in dir from ffmpeg's input arguments.
inline QString make_clip(const QString& dir, const QString& name, const QStringList& input,
                         int seconds, int fps) {
    const QString out = dir + "/" + name + ".avi";
    EXPECT_TRUE(qv::clips::make_clip(out, input, seconds, fps))
        << "ffmpeg could not make " << out.toStdString();
    return out;
}

// A printed code held still in front of the camera.
inline QString code_clip(const QString& dir, const QString& text) {
    const QString out = dir + "/code.avi";
    EXPECT_TRUE(qv::clips::make_code_clip(out, text))
        << "qrencode and ffmpeg could not make " << out.toStdString();
    return out;
}

// ffmpeg's moving colour pattern, with no code in it.
inline QString pattern_clip(const QString& dir) {
    return make_clip(dir, "pattern", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=15"}, 4, 15);
}

}  // namespace qv::test
