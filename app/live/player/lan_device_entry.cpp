#include "app/live/player/lan_device_entry.h"

namespace qv::player {

// Each channel name in the text is preceded by this many marker characters.
static constexpr int k_channel_name_prefix = 2;

QString lan_channel_title(const lan_device_entry& entry, int channel) {
    if (entry.channel_count < 2) return entry.name;
    const QStringList names = entry.channel_names.split(QLatin1Char(','));
    if (channel < 0 || channel >= names.size()) return entry.name;
    return names.at(channel).mid(k_channel_name_prefix);
}

int lan_entry_index(const std::vector<lan_device_entry>& list, const QString& sn) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].sn == sn) return static_cast<int>(i);
    return -1;
}

}  // namespace qv::player
