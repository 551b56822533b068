#pragma once
// QR codes read with zbar from a picture (an image file, or a frame of a
// camera): QR only, each result with its type and text.

#include <QImage>
#include <QString>
#include <vector>

namespace qv::plat {

struct QrResult {
    QString type;  // "QR-Code"
    QString text;
};

std::vector<QrResult> read_qr(const QImage& picture);
std::vector<QrResult> read_qr_file(const QString& path);

}  // namespace qv::plat
