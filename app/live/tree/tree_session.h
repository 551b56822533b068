#pragma once
// What the device screens read of the signed-in session and ask of it: the
// application delegate's session state, its re-login and its auto-play
// request. The screens reach the session only through this.
//
// The binding calls run on the session object: when the platform lost the
// session (it expired, or the platform restarted) the session is signed in
// again once and the call made again on the new one, as the other screens'
// calls are; a refusal comes back as it is. They block, so never on the UI
// thread.

#include <QString>
#include <optional>
#include <vector>

#include "app/shell/core/QVObjNode.h"
#include "sdk/sdk.h"
#include "tree_search.h"

namespace qv::app {
struct BindWatch;
}

namespace qv::tree {

class TreeSession {
public:
    sdk_server_handle server() const;
    QVTreePtr tree() const;
    // The session's rights mask, handed unchanged to every screen opened.
    int64_t deviceActor() const;
    // The level-1 wrappers the tree screen starts from.
    std::vector<QVObjNodePtr> expandViewArray() const;
    // Every group and device of the account, in the session's key order.
    SearchScope searchScope() const;
    // The account's group with that platform id, null when there is none.
    QVObjNodePtr group(unsigned id) const;
    // The account's device (a camera or a device with channels) with that
    // platform id, null when there is none.
    QVObjNodePtr device(unsigned id) const;
    // The device's position in the account's device list (0 when unknown).
    int deviceIndex(unsigned id) const;
    // Whether a camera with this serial number is in the account.
    bool hasSerialNumber(const QString& sn) const;
    // Signs in again and rebuilds the session's lists; blocks, so never on
    // the UI thread. False leaves everything as it was.
    bool reconnectAndRebuild();
    // Fetches the groups again after a camera was added (blocking).
    void updateGroupOrDeviceData();
    // A pending auto-play request's serial number, consumed; the flag goes
    // off either way.
    std::optional<QString> takeAutoPlay();

    // Binds the camera with its key (the device's password): 0 with *new_id
    // the platform's id of the camera. A caller that times the bind requests
    // hears of them through watch.
    int bindDevice(const QString& sn, const QString& key, int* new_id,
                   const qv::app::BindWatch* watch = nullptr);
    int renameDevice(int id, const QString& name);
    int unbindDevice(unsigned id);
};

// The session the screens use, from any thread: it holds no state of its
// own.
TreeSession& tree_session();

}  // namespace qv::tree
