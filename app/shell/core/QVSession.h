#pragma once
// The signed-in session, one object: the platform session handle, its device
// tree, the user record, the rights mask, the node collections built from
// the tree, the credentials of the running session, the application badge
// and the signed-in account's notification profile. Screens ask it; the
// menu follows stateChanged. The application delegate holds the one
// instance and its accessors forward here.
//
// Threads and hand-over:
//
//   UI thread      reads; ends the session when the login screen appears
//                  (end()); receives stateChanged/badgeChanged (queued
//                  when emitted elsewhere).
//   login thread   (the login sequence's background thread B) builds the
//                  collections from the new tree off the lock, then hands
//                  handle, tree, user, rights, credentials and collections
//                  over in one adopt(): no reader ever sees a handle whose
//                  collections are not in place.
//   re-sign-in     runs on the background thread of whichever caller needs
//                  it first (a screen's fetch, the tree refresh): ends the
//                  old session (its handle stays in place), signs in anew,
//                  builds the new collections off the lock and swaps
//                  everything in one step. Every
//                  other caller that needs it meanwhile waits on
//                  relogin_done_ for that one attempt's outcome, so
//                  concurrent screens cause one login, never one each.
//   other threads  read snapshots (every getter copies under mutex_).
//
//   Lock order: mutex_ only; no platform call and no signal is made while
//   it is held, and no tree is let go under it (what a write replaces is
//   dropped after the lock). The re-sign-in's platform calls run with
//   relogin_running_ set instead, which relogin_done_ announces the end of.
//
// The session holds its tree like every other holder (QVTree): a tree a new
// sign-in replaced stays while a screen, a wrapper or a player still holds
// it.
//
// The UI thread never waits for a re-sign-in: reestablish() and relogin()
// block and must run on a background thread.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "app/shell/core/QVObjNode.h"
#include "app/shell/core/QVTree.h"
#include "sdk/sdk.h"

class QVSession : public QObject {
    Q_OBJECT
public:
    // The platform's answer "signed in, with a text for the user".
    static constexpr int k_login_with_text = 14;
    static constexpr int k_login_text_size = 512;
    // Seconds an HTTP connection to the platform may be reused.
    static constexpr int k_keep_time_seconds = 60;

    struct Collections {
        QList<QVObjNodePtr> AllGroup, AllDevice, expandViewArray;
        QHash<QString, QVObjNodePtr> groupData, deviceData, AllgroupAnddevData;
        QMap<QString, QString> DictCurDevAtindex;
    };

    // What a login hands over, all at once.
    struct Handover {
        sdk_server_handle server = nullptr;
        QVTreePtr tree;
        _USER_INFO* user = nullptr;
        int64_t rights = 0;
        QString name, password;
    };

    // Where and as whom a re-sign-in signs in (the configuration's port and
    // client version).
    struct LoginTarget {
        uint16_t port = 80;
        QString clientVersion;
    };

    // A session handle as a caller took it, with the count of re-sign-in
    // attempts begun before; a failed call hands it back to reestablish().
    struct Lease {
        sdk_server_handle server = nullptr;
        uint64_t attempts = 0;
    };

    explicit QVSession(QObject* parent = nullptr);

    // ---- reads (any thread) ----
    sdk_server_handle server() const;
    QVTreePtr tree() const;
    _USER_INFO* userInfo() const;
    int64_t rights() const;
    QString serverStr() const;
    QString loginUserName() const;
    QString loginPass() const;
    // Signed in with everything the session's screens read in place (the
    // handle, the tree and its collections).
    bool signedIn() const;
    Lease lease() const;
    QList<QVObjNodePtr> AllGroup() const;
    QList<QVObjNodePtr> AllDevice() const;
    QList<QVObjNodePtr> expandViewArray() const;
    QHash<QString, QVObjNodePtr> groupData() const;
    QHash<QString, QVObjNodePtr> deviceData() const;
    QHash<QString, QVObjNodePtr> AllgroupAnddevData() const;
    QMap<QString, QString> DictCurDevAtindex() const;
    // The group with that platform id in the session's tree, or null.
    QVObjNodePtr groupWithId(unsigned id) const;
    int badge() const;
    QStringList notificationProfile() const;

    // ---- writes ----
    // A login's result, in one step (the login's background thread builds
    // the collections first, from handover.tree).
    void adopt(const Handover& handover);
    // The login screen appears: the session is gone for the menu and the
    // screens at once, and its collections with it; the handles are returned
    // for the caller to log out (the tree goes with its last holder).
    Handover end();
    // Single fields, for the paths that set them one at a time (the
    // delegate's accessors).
    void setServer(sdk_server_handle server);
    void setTree(QVTreePtr tree);
    void setUserInfo(_USER_INFO* user);
    void setRights(int64_t rights);
    void setServerStr(const QString& s);
    void setCredentials(const QString& name, const QString& password);
    void setLoginPass(const QString& password);
    void setBadge(int count);
    void setNotificationProfile(const QStringList& profile);
    // Rebuild the node collections from the session's tree after a reload
    // of the group list: the groups and devices, and the level-1 list.
    void rebuildGroups();
    void rebuildTopLevel();

    // The collections a tree gives; `previousIndex` keeps the device
    // positions of an earlier tree unless overwritten.
    static Collections build(const QVTreePtr& tree, const QMap<QString, QString>& previousIndex);
    // The rights mask a tree gives: the first device (in the tree's device
    // order) whose mask reads, -1 when none does, `previous` when the tree
    // has no devices.
    static int64_t rightsOfTree(sdk_tree_handle tree, int64_t previous);

    // ---- lost session (background threads only) ----
    void setLoginTarget(std::function<LoginTarget()> target);
    // Ends the running session, signs in again with its credentials, asks
    // what the login sequence asks before the tree (load_account: the
    // groups, the user record, the relay services) and loads the tree; on
    // success the new session replaces the old one in one step. On failure
    // the old handle stays in place (the menu with it): calls on it fail at
    // once and come back here. One attempt at a time: a caller that comes
    // while one runs waits for it and takes its outcome.
    bool relogin();
    // A call on lease.server failed: the session is re-established once for
    // every caller that saw it fail. Returns the handle to try again on, or
    // null when there is none (signed out, or the attempt that began after
    // the lease could not sign in): never a second attempt for one failure.
    sdk_server_handle reestablish(const Lease& failed);
    // Logins the re-sign-in made (tests and the soak count them).
    uint64_t reloginAttempts() const;

signals:
    // signedIn() changed; emitted on the thread that changed it.
    void stateChanged(bool signedIn);
    void badgeChanged(int count);
    // The collections were replaced by a re-sign-in's.
    void collectionsReplaced();

private:
    // Claims and runs one attempt; mutex_ is held on entry (and released on
    // return) and no attempt runs.
    bool attempt(std::unique_lock<std::mutex>& lock);
    // One re-sign-in, without mutex_.
    bool signInAgain();
    // Call after changing what signedIn() reads, without mutex_ held.
    void announce();

    mutable std::mutex mutex_;
    std::condition_variable relogin_done_;
    sdk_server_handle server_ = nullptr;
    QVTreePtr tree_;
    _USER_INFO* user_ = nullptr;
    int64_t rights_ = 0;
    QString serverStr_, name_, password_;
    Collections collections_;
    int badge_ = 0;
    QStringList notificationProfile_;
    std::function<LoginTarget()> target_;
    bool relogin_running_ = false;
    bool relogin_result_ = false;
    uint64_t attempts_ = 0;
    bool announced_ = false;  // the last signedIn() announced
};
