/*
 * Finds QR codes in a Qt image with zbar. The picture is converted to 8-bit grey, copied into a
 * packed buffer and scanned with every symbology turned off except QR. Each decoded symbol becomes
 * a QrResult holding its type name and its data read as UTF-8. An empty vector means a null
 * picture or no code found.
 */
#include "app/platform/qr_reader.h"

#include <zbar.h>

#include <cstring>

namespace qv::plat {

std::vector<QrResult> read_qr(const QImage& picture) {
    std::vector<QrResult> out;
    if (picture.isNull()) return out;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    // zbar wants the luminance rows packed, without Qt's row padding.
    std::vector<unsigned char> y(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row)
        std::memcpy(y.data() + static_cast<size_t>(row) * w, grey.constScanLine(row), w);
    zbar::ImageScanner scanner;
    // All symbologies are switched off first, so the next line leaves QR as the only one enabled.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(w, h, "Y800", y.data(), y.size());
    if (scanner.scan(image) <= 0) return out;
    for (auto s = image.symbol_begin(); s != image.symbol_end(); ++s)
        out.push_back({QString::fromStdString(s->get_type_name()),
                       QString::fromUtf8(s->get_data().data(),
                                         static_cast<qsizetype>(s->get_data().size()))});
    image.set_data(nullptr, 0);  // the rows are ours
    return out;
}

std::vector<QrResult> read_qr_file(const QString& path) {
    return read_qr(QImage(path));
}

}  // namespace qv::plat
