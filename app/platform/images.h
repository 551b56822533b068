#pragma once
// Pictures: RGBA pixels to an image, a solid colour, JPEG bytes, and saving
// into the album folder. Saving reports its result later on the UI thread,
// with the phone's codes for a failed save.

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

namespace qv::plat {

// The album's error codes: no folder to write to, the write failed, the
// picture is empty.
inline constexpr int k_album_no_access = -3310;
inline constexpr int k_album_write_failed = -3304;
inline constexpr int k_album_bad_picture = -3301;

// A deep copy of width x height RGBA pixels (stride bytes per row).
QImage image_from_rgba(const uint8_t* rgba, int width, int height, int stride);
QImage solid_image(const QColor& colour, int width, int height);
// JPEG bytes; quality 0.0 to 1.0 (the snapshots use 0.1).
QByteArray jpeg_bytes(const QImage& image, double quality);
// Saves into album_dir() as name (made unique when taken); done(code, path)
// runs on the UI thread: 0 on success, else one of the codes above.
void save_to_album(const QImage& image, const QString& name,
                   std::function<void(int code, QString path)> done);

}  // namespace qv::plat
