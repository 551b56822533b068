#include "qr_capture.h"

#include <zbar.h>

#include <QImage>
#include <QStringList>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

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
        worker_ = std::thread([codes, on_code = std::move(on_code)] {
            for (const QString& c : codes) on_code(QString::fromUtf8(k_qr_type), c);
        });
        return true;
    }
    void stop() override {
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
    return g_factory ? g_factory() : nullptr;
}

QStringList decode_qr_file(const QString& path) {
    QImage image(path);
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = image.width();
    const int h = image.height();
    // zbar wants tightly packed rows.
    std::string pixels(static_cast<size_t>(w) * h, '\0');
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * w], image.constScanLine(y),
                    static_cast<size_t>(w));
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image zimage(static_cast<unsigned>(w), static_cast<unsigned>(h), "Y800", pixels.data(),
                       pixels.size());
    scanner.scan(zimage);
    QStringList codes;
    for (auto s = zimage.symbol_begin(); s != zimage.symbol_end(); ++s)
        if (s->get_type() == zbar::ZBAR_QRCODE) codes << QString::fromStdString(s->get_data());
    zimage.set_data(nullptr, 0);
    return codes;
}

std::unique_ptr<QrCaptureSource> file_capture_source(const QString& path) {
    return std::make_unique<FileSource>(path);
}

}  // namespace qv::qr
