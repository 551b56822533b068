#pragma once
// Texts and keys the player's controls choose by an answer code.

#include <QString>

namespace qv::player {

// The localized-text key for the photo album's answer to a snapshot save.
QString snapshot_text_key(int album_error);

// The title for the connection path of the session: 0 the name alone,
// 1 direct, 2 NAT traversal, 3 relay.
QString connect_type_title(const QString& name, unsigned path);

// A talk press shorter than this is cancelled: the talk stream opens only
// after the button has been held this long.
inline constexpr int k_talk_hold_ms = 1000;
inline bool talk_press_too_short(qint64 pressed_ms, qint64 released_ms) {
    return released_ms - pressed_ms < k_talk_hold_ms;
}

}  // namespace qv::player
