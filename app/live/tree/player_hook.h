#pragma once
// How the device screens open the live player without depending on it: the
// player's area installs a factory at start-up; until one is installed a
// plain stand-in screen shows what would be played.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "app/shell/core/QVTree.h"
#include "sdk/sdk.h"

namespace qv::plat {
class Screen;
}

namespace qv::live {

struct PlayerRequest {
    int64_t deviceActor = 0;
    QVNodeRef node;  // a platform camera; none for a LAN camera
    int channel = 0;
    int devCurindex = 0;
    // A camera found on the local network: serial number, address, port
    // text, display name, channel count text, channel-name list.
    QStringList lanEntry;
    QList<QStringList> lanTotal;
};

using PlayerFactory = std::function<qv::plat::Screen*(const PlayerRequest&)>;

void set_player_factory(PlayerFactory factory);
// A new player screen for the request (the stand-in without a factory).
qv::plat::Screen* make_player(const PlayerRequest& request);
// Every request made so far (the newest last), for tests. A record only: it
// holds no tree, so a node in it reads only while its tree is held
// elsewhere (by the player, the rows or the session).
QList<PlayerRequest> player_requests();
void clear_player_requests();

}  // namespace qv::live
