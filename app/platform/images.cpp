/*
 * Image helpers over Qt: RGBA pixels wrapped and copied, a solid fill, JPEG into memory, and
 * saving to the album folder, whose file work runs on a background thread and whose code and path
 * come back through post().
 */
#include "app/platform/images.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "app/platform/app_paths.h"
#include "app/platform/background.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

QImage image_from_rgba(const uint8_t* rgba, int width, int height, int stride) {
    if (rgba == nullptr || width <= 0 || height <= 0 || stride < width * 4) return {};
    // The wrapped QImage only borrows the caller's buffer; copy() gives the result its own pixels.
    // Width 3 needs a stride of at least 12.
    return QImage(rgba, width, height, stride, QImage::Format_RGBA8888).copy();
}

QImage solid_image(const QColor& colour, int width, int height) {
    QImage img(width, height, QImage::Format_RGBA8888);
    img.fill(colour);
    return img;
}

QByteArray jpeg_bytes(const QImage& image, double quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0.1 becomes Qt's 10; values outside 0 to 1 are clamped first.
    image.save(&buffer, "JPEG", static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100));
    return out;
}

void save_to_album(const QImage& image, const QString& name,
                   std::function<void(int, QString)> done) {
    run_in_background([image, name, done = std::move(done)] {
        int code = 0;
        QString path;
        // Only a plain file name: a name cannot lead out of the album.
        const QString base = QFileInfo(name).fileName();
        if (image.isNull() || base.isEmpty()) {
            code = k_album_bad_picture;
        } else if (!make_path(album_dir())) {
            code = k_album_no_access;
        } else {
            const QFileInfo fi(base);
            path = album_dir() + "/" + base;
            // A taken name gets a counter before its suffix: photo.png, then photo-1.png,
            // photo-2.png, until one is free.
            for (int n = 1; QFileInfo::exists(path); ++n)
                path = QString("%1/%2-%3.%4")
                           .arg(album_dir(), fi.completeBaseName())
                           .arg(n)
                           .arg(fi.suffix());
            QSaveFile f(path);
            // QSaveFile only puts the file in place on commit(), so a failed save leaves no
            // partial picture; the format follows the suffix, at quality 90.
            if (!f.open(QIODevice::WriteOnly) || !image.save(&f, nullptr, 90) || !f.commit()) {
                code = k_album_write_failed;
                path.clear();
            }
        }
        post([done, code, path] {
            if (done) done(code, path);
        });
    });
}

}  // namespace qv::plat
