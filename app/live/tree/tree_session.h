#pragma once
// What the device screens read of the signed-in session and ask of it. The
// screens reach the session only through this, so they run the same against
// the application's session state and against a tree a test scripts.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/shell/core/QVObjNode.h"
#include "sdk/sdk.h"
#include "tree_search.h"

namespace qv::tree {

class TreeSession {
public:
    virtual ~TreeSession() = default;
    virtual sdk_server_handle server() const = 0;
    virtual sdk_tree_handle tree() const = 0;
    // The session's rights mask, handed unchanged to every screen opened.
    virtual int64_t deviceActor() const = 0;
    // The level-1 wrappers the tree screen starts from.
    virtual std::vector<QVObjNodePtr> expandViewArray() const = 0;
    // Every group and device of the account, in the session's key order.
    virtual SearchScope searchScope() const = 0;
    // The device's position in the account's device list (0 when unknown).
    virtual int deviceIndex(unsigned id) const = 0;
    // Whether a camera with this serial number is in the account.
    virtual bool hasSerialNumber(const QString& sn) const = 0;
    // Signs in again and rebuilds the session's lists; blocks, so never on
    // the UI thread. False leaves everything as it was.
    virtual bool reconnectAndRebuild() = 0;
    // Fetches the groups again after a camera was added (blocking).
    virtual void updateGroupOrDeviceData() = 0;
    // A pending auto-play request's serial number, consumed; the flag goes
    // off either way.
    virtual std::optional<QString> takeAutoPlay() = 0;
};

// The session the screens use; installed at start-up (and by tests).
// Background work holds the shared one, so a session replaced meanwhile
// stays alive until that work is done.
TreeSession& tree_session();
std::shared_ptr<TreeSession> shared_tree_session();
void set_tree_session(std::shared_ptr<TreeSession> session);

// A session over an SDK server and tree handle: the wrappers and lists are
// made from the tree itself; re-login is a function the owner gives.
class SdkTreeSession : public TreeSession {
public:
    SdkTreeSession(sdk_server_handle server, sdk_tree_handle tree,
                   std::function<bool()> relogin = {});

    sdk_server_handle server() const override { return server_; }
    sdk_tree_handle tree() const override { return tree_; }
    int64_t deviceActor() const override;
    std::vector<QVObjNodePtr> expandViewArray() const override;
    SearchScope searchScope() const override;
    int deviceIndex(unsigned id) const override;
    bool hasSerialNumber(const QString& sn) const override;
    bool reconnectAndRebuild() override;
    // Fetches the group list again and rebuilds.
    void updateGroupOrDeviceData() override;
    std::optional<QString> takeAutoPlay() override;

    void setAutoPlay(const QString& sn);
    void rebuild();

private:
    sdk_server_handle server_;
    sdk_tree_handle tree_;
    std::function<bool()> relogin_;
    mutable std::mutex mutex_;
    std::vector<QVObjNodePtr> top_;
    SearchScope scope_;
    int64_t actor_ = 0;
    std::optional<QString> autoplay_;
};

}  // namespace qv::tree
