#include "channel_sheet.h"

#include <map>

#include "node_text.h"

namespace qv::tree {

ChannelSheet build_channel_sheet(sdk_node_handle device, const QString& fallback_title) {
    ChannelSheet sheet;
    sheet.title = node_name_or(device, fallback_title);
    std::map<int, QString> by_number;
    const int count = node_child_count(device);
    for (int i = 0; i < count; ++i) {
        _NODE_CHANNEL_INFO* info = nullptr;
        const sdk_node_handle channel = node_child_at(device, i);
        if (channel == nullptr || sdk_node_get_channel_info(channel, &info) != 0 || info == nullptr)
            continue;
        // The record is packed: its fields are copied out before anything
        // takes them by reference.
        const int number = info->ChannelNo;
        const char* name = info->ChannelName;
        by_number[number] = name ? QString::fromUtf8(name) : QString();
    }
    for (const auto& [number, name] : by_number) sheet.channels.push_back({number, name});
    return sheet;
}

}  // namespace qv::tree
