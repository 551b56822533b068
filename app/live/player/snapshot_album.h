#pragma once
// Saving a snapshot into the photo album, and the message for the album's
// answer.

#include <QImage>
#include <QString>

namespace qv::player {

// The album's answers: 0 saved; the album's own error codes otherwise.
inline constexpr int k_album_saved = 0;
inline constexpr int k_album_unavailable = -3310;  // the album folder cannot be made
inline constexpr int k_album_write_failed = -3301;

// Saves image as a PNG file named by the time into the album folder.
int save_to_album(const QImage& image);

// The message of a snapshot text key (the application's string table).
QString snapshot_text(const QString& key);

}  // namespace qv::player
