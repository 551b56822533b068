#include "video_capture.h"

#include <unistd.h>

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoSink>

#include "frame_reader.h"

namespace qv::qr {
namespace {

class CameraFeed : public VideoFeed {
public:
    ~CameraFeed() override { stop(); }

    bool start(QVideoSink* sink) override {
        stop();
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull() || !may_open(device)) return false;
        camera_ = std::make_unique<QCamera>(device);
        if (!camera_->isAvailable() || camera_->error() != QCamera::NoError) {
            stop();
            return false;
        }
        session_ = std::make_unique<QMediaCaptureSession>();
        session_->setCamera(camera_.get());
        session_->setVideoSink(sink);
        QObject::connect(camera_.get(), &QCamera::errorOccurred, camera_.get(),
                         [this](QCamera::Error error, const QString&) {
                             if (error != QCamera::NoError) failed();
                         });
        camera_->start();
        if (camera_->error() != QCamera::NoError) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        if (camera_) camera_->stop();
        session_.reset();
        camera_.reset();
    }

private:
    // A camera is a device file on this system; one this user may not open
    // (access refused) is no camera to start, rather than a black preview.
    static bool may_open(const QCameraDevice& device) {
        const QByteArray id = device.id();
        return !id.startsWith("/dev/") || ::access(id.constData(), R_OK | W_OK) == 0;
    }

    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
};

class VideoCaptureSource : public QrCaptureSource {
public:
    explicit VideoCaptureSource(std::unique_ptr<VideoFeed> feed) : feed_(std::move(feed)) {}
    ~VideoCaptureSource() override { stop(); }

    bool start(CodeHandler on_code) override {
        stop();
        reader_ = std::make_unique<FrameReader>(std::move(on_code));
        // Frames reach the reader through a receiver of this run only:
        // deleting it in stop() also drops frame and failure calls still
        // queued for it.
        run_ = std::make_unique<QObject>();
        FrameReader* reader = reader_.get();
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, run_.get(),
                         [reader](const QVideoFrame& frame) { reader->offer(frame); });
        QPointer<QObject> run(run_.get());
        feed_->setFailureHandler([this, run] {
            // Later, never inside the feed's own signal: the handler may
            // well destroy this source and the feed with it.
            if (run)
                QMetaObject::invokeMethod(
                    run,
                    [this] {
                        if (on_failure_) on_failure_();
                    },
                    Qt::QueuedConnection);
        });
        if (!feed_->start(&sink_)) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        feed_->stop();
        run_.reset();
        if (reader_) reader_->stop();
        reader_.reset();
    }

    QVideoSink* videoSink() override { return &sink_; }
    void setFailureHandler(std::function<void()> on_failure) override {
        on_failure_ = std::move(on_failure);
    }

private:
    QVideoSink sink_;  // outlives the feed, which fills it
    std::unique_ptr<VideoFeed> feed_;
    std::unique_ptr<FrameReader> reader_;
    std::unique_ptr<QObject> run_;
    std::function<void()> on_failure_;
};

}  // namespace

std::unique_ptr<VideoFeed> camera_feed() {
    return std::make_unique<CameraFeed>();
}

std::unique_ptr<QrCaptureSource> video_capture_source(std::unique_ptr<VideoFeed> feed) {
    return std::make_unique<VideoCaptureSource>(std::move(feed));
}

}  // namespace qv::qr
