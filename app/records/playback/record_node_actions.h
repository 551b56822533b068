#pragma once
// What the record screens do with a device-tree node: its row text, the
// search form for a device or a channel, the channel sheet of a
// multi-channel device, and the children of a group in list order.

#include <QListWidgetItem>
#include <QString>
#include <vector>

#include "app/platform/screen.h"
#include "app/shell/core/QVTree.h"
#include "sdk/sdk_tree.h"

namespace qv::app {

inline constexpr int k_node_device = 1;
inline constexpr int k_node_multi_channel = 2;
inline constexpr int k_node_group = 3;

int node_type(sdk_node_handle node);
QString node_name(sdk_node_handle node, const QString& unnamed);
bool node_online(sdk_node_handle node);

// A list row for a node: name, online/total text, a picture by type;
// level 1 rows start at the left, deeper ones are indented.
QListWidgetItem* node_row(sdk_node_handle node, const QString& name, int level, bool expanded);

// Presents the search form for the node's channel over from; the form's
// search pushes a result list onto from's navigation.
void present_record_form(qv::plat::Screen* from, const QVNodeRef& node, const QString& channel_id);
// The channel sheet of a multi-channel device: one button per channel in
// channel order, then "取消"; a channel opens the form for it.
void show_channel_sheet(qv::plat::Screen* from, const QVNodeRef& device);

// The children of a node (with its tree): groups first, then online, then
// offline, each part in child order.
std::vector<QVNodeRef> grouped_children(const QVNodeRef& node);
// The children in child order.
std::vector<QVNodeRef> children_of(const QVNodeRef& node);

}  // namespace qv::app
