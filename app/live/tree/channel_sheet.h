#pragma once
// The channel sheet of a multi-channel device: one button per channel number
// (a later channel with the same number replaces the earlier one), in channel
// number order, then "取消" as the cancel button.

#include <QString>
#include <vector>

#include "sdk/sdk.h"

namespace qv::tree {

struct ChannelChoice {
    int number;
    QString name;
};

struct ChannelSheet {
    QString title;
    std::vector<ChannelChoice> channels;  // button order; "取消" follows
};

// fallback_title: the device's name when it has none ("NULL" on the tree
// screen, "ipcamera" on the group list).
ChannelSheet build_channel_sheet(sdk_node_handle device, const QString& fallback_title);

inline constexpr const char* k_sheet_cancel = "取消";

}  // namespace qv::tree
