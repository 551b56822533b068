#pragma once
// What the live player reads of the application around it: the network, the
// user's settings, the session's device list and the recordings folder. The
// screen fills it from the platform layer and the session state; tests give
// their own.

#include <QString>
#include <functional>
#include <vector>

#include "app/shell/core/QVTree.h"
#include "sdk/sdk.h"

namespace qv::player {

struct player_environment {
    // Reachability of the network-test host: 0 none, 1 cellular, 2 Wi-Fi.
    std::function<int()> reachability = [] { return 2; };
    // The user default "PTZSpeed" (0 when unset).
    std::function<int()> ptz_speed = [] { return 0; };
    // The folder of local recordings.
    std::function<QString()> local_video_dir = [] { return QString(); };
    // The session's devices in tree order, for swiping.
    std::function<std::vector<QVNodeRef>()> all_devices = [] { return std::vector<QVNodeRef>(); };
    // Whether the session holds a signed-in user's record (its rights mask
    // then governs the controls).
    std::function<bool()> has_user_record = [] { return true; };
};

}  // namespace qv::player
