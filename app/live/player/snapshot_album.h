#pragma once
// The message of the album's answer to a snapshot.

#include <QString>

namespace qv::player {

// The message of a snapshot text key (the application's string table).
QString snapshot_text(const QString& key);

}  // namespace qv::player
