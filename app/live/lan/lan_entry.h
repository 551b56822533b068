#pragma once
// A camera found on the local network, as the list and the player keep it:
// six values (serial number, address, port text, display name, channel
// count, channel-name list). Two entries are equal when all six are.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "sdk/sdk.h"

namespace qv::lan {

struct LanEntry {
    QString sn;
    QString ip;
    QString port;  // "%d"
    QString name;
    int channelCount = 0;
    QString channelNames;  // "1:Door,2:Hall,..."

    bool operator==(const LanEntry&) const = default;
};

// Nothing when a text field is not valid UTF-8 (or not terminated inside its
// field): such an answer is dropped.
std::optional<LanEntry> lan_entry_from(const _LAN_DEVICE_SEARCH_RES& result);

// The entries whose name or serial number contains text (case-sensitive).
std::vector<LanEntry> filter_entries(const std::vector<LanEntry>& all, const QString& text);

// The channel buttons of a multi-channel entry: the list split at ",", each
// item without its two-character channel prefix. An item too short to carry
// a name after the prefix is shown whole rather than cut to nothing.
QStringList channel_titles(const QString& channelNames);

// The entry handed to the player for channel button i (1 = first), with the
// channel's name as its display name; nothing for the cancel button or an
// index past the list.
struct ChannelPick {
    int channel;
    LanEntry entry;
};
std::optional<ChannelPick> pick_channel(const LanEntry& entry, int button);

}  // namespace qv::lan
