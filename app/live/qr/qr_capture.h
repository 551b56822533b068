#pragma once
// Where recognised codes come from. The screen asks a capture source to
// start and receives (type, text) for every recognised code on the serial
// queue "myQueue"; a source that cannot start (no camera, access refused)
// answers false. The application installs the camera's source; tests and
// the demo install one that reads picture files.

#include <QString>
#include <functional>
#include <memory>

namespace qv::qr {

using CodeHandler = std::function<void(const QString& type, const QString& text)>;

class QrCaptureSource {
public:
    virtual ~QrCaptureSource() = default;
    // False when capture cannot start.
    virtual bool start(CodeHandler on_code) = 0;
    virtual void stop() = 0;
};

// The source the screen uses (none: scanning never starts).
void set_capture_source_factory(std::function<std::unique_ptr<QrCaptureSource>()> factory);
std::unique_ptr<QrCaptureSource> make_capture_source();

// The QR codes zbar finds in a picture file, in the order found.
QStringList decode_qr_file(const QString& path);

// A source that delivers the codes of a picture file once started.
std::unique_ptr<QrCaptureSource> file_capture_source(const QString& path);

inline constexpr const char* k_qr_type = "QR";

}  // namespace qv::qr
