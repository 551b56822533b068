// A LAN search answer as raw bytes: the entry conversion never reads past a
// field, and the channel-name split and choice stay inside the list.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/live/lan/lan_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _LAN_DEVICE_SEARCH_RES r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, data, size < sizeof r ? size : sizeof r);
    const auto entry = qv::lan::lan_entry_from(r);
    if (!entry) return 0;
    const QStringList titles = qv::lan::channel_titles(entry->channelNames);
    for (int button = 0; button <= titles.size() + 1; ++button) {
        const auto pick = qv::lan::pick_channel(*entry, button);
        if (pick.has_value() != (button >= 1 && button <= titles.size())) std::abort();
        if (pick && (pick->channel != button - 1 || pick->entry.name != titles.at(button - 1)))
            std::abort();
    }
    qv::lan::filter_entries({*entry}, entry->name);
    return 0;
}
