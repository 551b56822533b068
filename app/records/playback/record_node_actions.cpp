/*
 * Reads a device-tree node's type, name and online state through the SDK, builds its list row, and
 * wires the record screens together: a channel sheet leads to the search form, whose delegate
 * opens the result list over the screen that opened it. Children are fetched one by one by index
 * and can be regrouped into groups, online and offline nodes.
 */
#include "app/records/playback/record_node_actions.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "app/platform/dialogs.h"
#include "app/records/playback/QVRemoteRecordListViewController.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "app/records/playback/channel_sheet.h"
#include "app/records/playback/record_tree_rules.h"

namespace qv::app {

int node_type(sdk_node_handle node) {
    int type = 0;
    // A failed query leaves type 0, which matches none of the three node kinds, so such a row gets
    // no icon and does take a colour strip.
    sdk_node_get_type(node, &type);
    return type;
}

QString node_name(sdk_node_handle node, const QString& unnamed) {
    char* name = nullptr;
    if (sdk_node_get_name(node, &name) != 0 || !name || !*name) return unnamed;
    return QString::fromUtf8(name);
}

bool node_online(sdk_node_handle node) {
    bool online = false;
    sdk_node_is_online(node, &online);
    return online;
}

namespace {

// The rows' backgrounds take turns through four colours, one counter for
// every row the record screens draw (UI thread only).
QColor next_row_colour() {
    static int counter = 0;
    static const QColor colours[] = {QColor(0x1f, 0x6f, 0x4a), QColor(0x3a, 0xa5, 0x5d),
                                     QColor(0xc0, 0x39, 0x2b), QColor(0xe0, 0xb0, 0x20)};
    const int at = counter;
    // The counter runs 0, 1, 2, 3 and back to 0, so a row's colour depends on how many rows were
    // drawn before it, not on its place in the list; drawing the same list again can recolour its
    // rows.
    counter = at >= 3 ? 0 : at + 1;
    return colours[std::min(at, 3)];
}

}  // namespace

QListWidgetItem* node_row(sdk_node_handle node, const QString& name, int level, bool expanded) {
    const int type = node_type(node);
    const QString stats = record_node_statistics(node);
    // There is a single indent step: every level above 1 gets the same six spaces, so levels 2 and
    // 3 line up.
    const QString indent = level <= 1 ? QString() : QStringLiteral("      ");
    auto* item = new QListWidgetItem(indent + name + (stats.isEmpty() ? QString() : "  " + stats));
    QStyle* style = QApplication::style();
    if (type == k_node_group)
        item->setIcon(style->standardIcon(expanded ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon));
    else if (type == k_node_device || type == k_node_multi_channel)
        item->setIcon(style->standardIcon(node_online(node) ? QStyle::SP_ComputerIcon
                                                            : QStyle::SP_MessageBoxWarning));
    item->setSizeHint(QSize(0, 49));
    // A level-1 group keeps the plain background; other rows take the next
    // colour as a marker strip.
    if (!(type == k_node_group && level <= 1)) {
        QColor c = next_row_colour();
        c.setAlpha(60);
        item->setBackground(c);
    }
    return item;
}

void present_record_form(qv::plat::Screen* from, const QVNodeRef& node, const QString& channel_id) {
    auto* form = new QVSelectedRecordDateView;
    form->selectednode = node;
    form->channelId = channel_id;
    // The form can outlive the screen that opened it; the QPointer becomes null when that screen
    // is destroyed, and the delegate then does nothing.
    QPointer<qv::plat::Screen> opener(from);
    form->delegate = [opener](QVSelectedRecordDateView* f) {
        if (opener) QVRemoteRecordListViewController::openFor(opener, f);
    };
    from->present(form, true);
}

void show_channel_sheet(qv::plat::Screen* from, const QVNodeRef& device) {
    const std::vector<QVChannelObject> channels = channel_sheet_entries(device.node);
    std::vector<qv::plat::SheetButton> buttons;
    for (const auto& c : channels) buttons.push_back({c.channelName});
    // "取消" is the last button and not the sheet's cancel index.
    buttons.push_back({QStringLiteral("取消")});
    QPointer<qv::plat::Screen> opener(from);
    qv::plat::show_action_sheet(from, QString(), buttons, 0, [opener, device, channels](int index) {
        // The trailing cancel button's index equals channels.size(), so it falls outside the range
        // and only closes the sheet, as does any negative index.
        if (!opener || index < 0 || index >= static_cast<int>(channels.size())) return;
        present_record_form(opener, device, channels[static_cast<std::size_t>(index)].channelIndex);
    });
}

std::vector<QVNodeRef> children_of(const QVNodeRef& node) {
    std::vector<QVNodeRef> out;
    int count = 0;
    // A failed count gives an empty list; a child the SDK fails to return is skipped, so the
    // result can be shorter than count.
    if (sdk_node_get_child_count(node.node, &count) != 0) return out;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle child = nullptr;
        if (sdk_node_get_child_at(node.node, i, &child) == 0 && child)
            out.push_back(node.with(child));
    }
    return out;
}

std::vector<QVNodeRef> grouped_children(const QVNodeRef& node) {
    std::vector<QVNodeRef> groups, online, offline;
    // Each child is moved into one of three buckets and the buckets are joined in order, so each
    // part keeps the children's original order.
    for (QVNodeRef& c : children_of(node)) {
        if (node_type(c.node) == k_node_group)
            groups.push_back(std::move(c));
        else if (node_online(c.node))
            online.push_back(std::move(c));
        else
            offline.push_back(std::move(c));
    }
    groups.insert(groups.end(), online.begin(), online.end());
    groups.insert(groups.end(), offline.begin(), offline.end());
    return groups;
}

}  // namespace qv::app
