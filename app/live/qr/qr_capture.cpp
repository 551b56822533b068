/*
 * Chooses the capture source through a factory kept under one global mutex, falling back to a
 * video source on the default camera, and provides a source that decodes a picture file once and
 * delivers its codes from a worker thread.
 */
#include "qr_capture.h"

#include <QStringList>
#include <mutex>
#include <thread>

#include "app/platform/qr_reader.h"
#include "video_capture.h"

namespace qv::qr {
namespace {

std::mutex g_mutex;
std::function<std::unique_ptr<QrCaptureSource>()> g_factory;

class FileSource : public QrCaptureSource {
public:
    explicit FileSource(QString path) : path_(std::move(path)) {}
    ~FileSource() override { stop(); }

    bool start(CodeHandler on_code) override {
        stop();
        const QStringList codes = decode_qr_file(path_);
        // The file is decoded on the calling thread before start returns; the worker only hands
        // each code over, tagged as QR, and ends after the last one.
        worker_ = std::thread([codes, on_code = std::move(on_code)] {
            for (const QString& c : codes) on_code(QString::fromUtf8(k_qr_type), c);
        });
        return true;
    }
    void stop() override {
        // Stop does not cut delivery short: it waits until the worker has handed over every code.
        if (worker_.joinable()) worker_.join();
    }

private:
    QString path_;
    std::thread worker_;
};

}  // namespace

void set_capture_source_factory(std::function<std::unique_ptr<QrCaptureSource>()> factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<QrCaptureSource> make_capture_source() {
    std::lock_guard lock(g_mutex);
    return g_factory ? g_factory() : video_capture_source(camera_feed());
}

QStringList decode_qr_file(const QString& path) {
    QStringList codes;
    for (const qv::plat::QrResult& r : qv::plat::read_qr_file(path)) codes << r.text;
    return codes;
}

std::unique_ptr<QrCaptureSource> file_capture_source(const QString& path) {
    return std::make_unique<FileSource>(path);
}

}  // namespace qv::qr
