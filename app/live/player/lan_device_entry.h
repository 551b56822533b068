#pragma once
// A camera found on the local network, as the local-network list hands it to
// the player: serial number, address, port, display name, channel count and
// the channel-names text (names separated by ",", each preceded by two
// characters that are not part of it).

#include <QString>
#include <QStringList>
#include <vector>

namespace qv::player {

struct lan_device_entry {
    QString sn;
    QString ip;
    QString port;
    QString name;
    int channel_count = 0;
    QString channel_names;

    bool empty() const { return sn.isEmpty() && ip.isEmpty(); }
};

// The player's title for a channel of a local-network camera: the name for a
// camera of fewer than two channels, otherwise the channel's own name out of
// the names text. A channel the text does not name falls back to the camera's
// name rather than reading past the list.
QString lan_channel_title(const lan_device_entry& entry, int channel);

// Position of the entry with the serial number sn in list, or -1.
int lan_entry_index(const std::vector<lan_device_entry>& list, const QString& sn);

}  // namespace qv::player
