/*
 * Builds live-player screens and the environment they read. application_environment wraps the app
 * delegate, the platform network status and the "PTZSpeed" user default in player_environment
 * callbacks. make_node_player and make_lan_player create a QVPlayerViewController with that
 * environment and set its device, channel and list position. find_first_online_camera walks the
 * same session device list in the same order, so the position it returns is the index
 * make_node_player would otherwise look up.
 */
#include "app/live/player/player_entry.h"

#include "app/live/player/node_text.h"
#include "app/live/player/swipe_search.h"
#include "app/live/tree/node_text.h"
#include "app/platform/app_paths.h"
#include "app/platform/network.h"
#include "app/platform/user_defaults.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/core/QVObjNode.h"

namespace qv::player {
namespace {

// Returns an empty list when there is no app delegate. Null device objects are skipped, so indexes
// count only the non-null devices.
std::vector<QVNodeRef> session_devices() {
    std::vector<QVNodeRef> nodes;
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    if (!d) return nodes;
    for (const QVObjNodePtr& n : d->AllDevice())
        if (n) nodes.push_back(n->node());
    return nodes;
}

// The first online channel of a recorder, or -1.
}  // namespace

player_environment application_environment() {
    player_environment env;
    env.reachability = [] { return static_cast<int>(qv::plat::network_status()); };
    env.ptz_speed = [] {
        return qv::plat::UserDefaults::standard().value(QStringLiteral("PTZSpeed")).toInt();
    };
    env.local_video_dir = [] {
        QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
        return d ? d->localVideoPath() : qv::plat::local_video_dir();
    };
    env.all_devices = &session_devices;
    env.has_user_record = [] {
        return QVAppDelegate::sharedAppDelegate()->GetUserInfo() != nullptr;
    };
    return env;
}

QVPlayerViewController* make_node_player(const QVNodeRef& node, int channel, int64_t rights,
                                         int position) {
    auto* player = new QVPlayerViewController(application_environment());
    player->setDeviceActor(rights);
    player->setMynode(node);
    player->setChannelID(channel);
    // With -1 the position is looked up by node, and the last matching index wins because the loop
    // does not stop at a match. A node that is not in the list leaves the position negative, and
    // the player then gets 0.
    if (position < 0) {
        const std::vector<QVNodeRef> nodes = session_devices();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) position = static_cast<int>(i);
    }
    player->setDevCurindex(position < 0 ? 0 : position);
    return player;
}

QVPlayerViewController* make_lan_player(const lan_device_entry& entry, int channel,
                                        std::vector<lan_device_entry> all) {
    auto* player = new QVPlayerViewController(application_environment());
    player->setChannelID(channel);
    player->setVideoByLanArray(entry);
    player->setLanTotalArray(std::move(all));
    return player;
}

first_camera find_first_online_camera(bool with_channels, int skip) {
    const std::vector<QVNodeRef> nodes = session_devices();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const QVNodeRef& node = nodes[i];
        // A device is taken only when it is online and whether it has channels matches
        // with_channels.
        if (!node_online(node.node) || node_has_channels(node.node) != with_channels) continue;
        const std::optional<int> channel =
            with_channels ? qv::tree::first_online_channel(node.node) : 0;
        // skip counts only qualifying devices. With skip 1, the first qualifying device decrements
        // it to 0 and is passed over, and the second is returned. A recorder with no online
        // channel is passed over without using up skip, because the short-circuit stops before the
        // decrement.
        if (!channel || skip-- > 0) continue;
        return {node, *channel, static_cast<int>(i)};
    }
    // This is a default first_camera with a null node, channel 0 and position -1.
    return {};
}

}  // namespace qv::player
