#pragma once
// Where recognised codes come from. The screen asks a capture source to
// start and receives (type, text) for every recognised code on the serial
// queue "myQueue"; a source that cannot start (no camera, access refused)
// answers false. Without a source installed the screen uses the default
// camera (video_capture.h); tests and the demo may install another, such as
// one that reads picture files.

#include <QString>
#include <functional>
#include <memory>

class QVideoSink;

namespace qv::qr {

using CodeHandler = std::function<void(const QString& type, const QString& text)>;

class QrCaptureSource {
public:
    virtual ~QrCaptureSource() = default;
    // False when capture cannot start.
    virtual bool start(CodeHandler on_code) = 0;
    virtual void stop() = 0;
    // Where the frames go while capture runs, for a preview; null for a
    // source without pictures.
    virtual QVideoSink* videoSink() { return nullptr; }
    // Called on the UI thread when capture that had started ends by itself
    // (the camera unplugged or taken by another program).
    virtual void setFailureHandler(std::function<void()>) {}
};

// The source the screen uses; without a factory installed, the default
// camera.
void set_capture_source_factory(std::function<std::unique_ptr<QrCaptureSource>()> factory);
std::unique_ptr<QrCaptureSource> make_capture_source();

// The QR codes zbar finds in a picture file, in the order found.
QStringList decode_qr_file(const QString& path);

// A source that delivers the codes of a picture file once started.
std::unique_ptr<QrCaptureSource> file_capture_source(const QString& path);

inline constexpr const char* k_qr_type = "QR";

}  // namespace qv::qr
