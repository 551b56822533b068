/*
 * Maps answer codes to display texts: an album error code to a localized-text key, and a
 * connection path to a title that adds the path's label to the device name.
 */
#include "app/live/player/control_texts.h"

namespace qv::player {

QString snapshot_text_key(int album_error) {
    switch (album_error) {
        case -3310:
            return QStringLiteral("Player_SaveImage3310");
        case -3304:
            return QStringLiteral("Player_SaveImage3304");
        case -3301:
            return QStringLiteral("Player_SaveImage3301");
        // Any code not listed here, 0 included, gets the general save key.
        default:
            return QStringLiteral("Player_SaveImageToAlbum");
    }
}

QString connect_type_title(const QString& name, unsigned path) {
    switch (path) {
        case 1:
            return QStringLiteral("%1:(直连)").arg(name);
        case 2:
            return QStringLiteral("%1:(穿透)").arg(name);
        case 3:
            return QStringLiteral("%1:(中转)").arg(name);
        default:
            return name;
    }
}

}  // namespace qv::player
