/*
 * Lists a device's channels from its child nodes through the SDK, ordered by channel number.
 */
#include "app/records/playback/channel_sheet.h"

#include <algorithm>

namespace qv::app {

std::vector<QVChannelObject> channel_sheet_entries(sdk_node_handle device) {
    std::vector<QVChannelObject> out;
    int count = 0;
    // A failing count gives an empty list.
    if (sdk_node_get_child_count(device, &count) != 0) return out;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle child = nullptr;
        // Children that cannot be read are skipped.
        if (sdk_node_get_child_at(device, i, &child) != 0 || !child) continue;
        _NODE_CHANNEL_INFO* info = nullptr;
        if (sdk_node_get_channel_info(child, &info) != 0 || !info) continue;
        out.push_back({QString::number(info->ChannelNo),
                       QString::fromUtf8(info->ChannelName ? info->ChannelName : "")});
    }
    // Compares numbers, so 10 comes after 9 rather than after 1, and the stable sort keeps child
    // order among equal numbers.
    std::stable_sort(out.begin(), out.end(),
                     [](const QVChannelObject& a, const QVChannelObject& b) {
                         return a.channelIndex.toInt() < b.channelIndex.toInt();
                     });
    return out;
}

}  // namespace qv::app
