#pragma once
// The sign-in sequence behind the login screen: the platform login raced by
// a 60-second guard, then the group list, time, user record, relay
// information, device tree and rights mask, each on a background thread.
// The screen only presents what the sequence reports through its signals,
// which always arrive on the UI thread.
//
//   UI:        login() -> 5%, checks -> 10% ---------------------------- guard (60 s)
//   thread A:  sdk_server_login -> claim the race -> (lost: log out)       |
//   thread B:  group list, time, user, relay, tree, rights, sort, root     |  -> "登录失败"
//   UI:        progress texts (waited on), succeeded (waited on)
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "app/shell/core/QVSession.h"
#include "sdk/sdk.h"

namespace qv::app {

// What the sequence reads of the session state and hands to it (the
// application's session object in the application, a test's own in tests).
// The sequence keeps no copy of any of it.
struct QVLoginSession {
    std::function<QString()> serverStr;
    std::function<uint16_t()> platformPort;
    std::function<QString()> clientModel;
    std::function<QString()> clientVersion;
    std::function<sdk_server_handle()> server;  // null: signed out
    // The tree the session holds now (a re-sign-in may have replaced the
    // login's).
    std::function<QVTreePtr()> tree;
    // The session's rights mask (0 before any login).
    std::function<qint64()> rights;
    // The login's result, in one step, on the login's background thread:
    // the session builds its node collections from the tree before it takes
    // the handle, so a session handle means everything it needs is there.
    std::function<void(const QVSession::Handover&)> handOver;
    // Takes the session away at once (UI thread); the handles come back for
    // the caller to log out (the tree goes with its last holder).
    std::function<QVSession::Handover()> takeSession;
    // Single writers of the handles, for whoever sets one alone.
    std::function<void(sdk_server_handle)> setServer;
    std::function<void(QVTreePtr)> setTree;
    // Rebuilds the node collections from the sorted root after a reload
    // (any thread).
    std::function<void(sdk_node_handle root)> rebuildNodes;
    // Stores the signed-in account and its notification entry.
    std::function<void(const QString& name, const QString& password, bool remember)> storeAccount;
    std::function<void()> startTraffic;
};

class QVLoginSequence : public QObject {
    Q_OBJECT
public:
    // The guard on the platform login: without an answer by then the login
    // has failed, and a later success is logged out at once.
    static constexpr std::chrono::seconds kLoginGuard{60};
    static constexpr int kDescriptionBytes = 512;
    // The platform's answer "signed in, with a text for the user".
    static constexpr int kLoginWithText = 14;

    explicit QVLoginSequence(QVLoginSession session, QObject* parent = nullptr);
    ~QVLoginSequence() override;

    // UI thread. Starts a login unless one runs.
    void login(const QString& name, const QString& password, bool remember);
    bool busy() const { return busy_; }

    // The session's tree (null when none) and rights, as the session holds
    // them.
    QVTreePtr tree() const;
    qint64 actorPower() const;

    // The login screen appears again: the session ends, its tree goes with
    // the last screen that holds it, and the logout runs on a background
    // thread.
    void endSession();

    // After a device was added (any thread, while the sequence lives):
    // reload the groups and rebuild the node collections under the lock;
    // true when rebuilt.
    bool updateGroupOrDeviceData();
    // The same reload as a job for a background thread (made on the UI
    // thread): it holds what it needs itself, never the sequence, which the
    // UI thread may delete meanwhile; the news reaches the sequence on the
    // UI thread if it is still there.
    std::function<void()> reloadInBackground();
    std::mutex& myLock() { return *myLock_; }

signals:
    // A null stage leaves the stage text as it is.
    void progress(const QString& percent, const QString& stage);
    void busyChanged(bool busy);
    void failed(const QString& text);
    // The tree is built and the account stored; the screen pushes the tab
    // bar. Delivered while the background thread waits for it.
    void succeeded(qint64 actorPower);
    // The node collections were rebuilt after a reload (on the caller's
    // thread of updateGroupOrDeviceData).
    void nodesRebuilt();

private:
    struct Attempt;
    // Background steps: they touch only the attempt and reach the screen's
    // sequence through its guarded pointer.
    static void authenticate(const std::shared_ptr<Attempt>& a);
    static void loadDeviceList(const std::shared_ptr<Attempt>& a);
    static void fail(const std::shared_ptr<Attempt>& a);
    static void onUi(const std::shared_ptr<Attempt>& a, std::function<void(QVLoginSequence*)> fn,
                     bool wait);
    static void reportProgress(const std::shared_ptr<Attempt>& a, const char* percent,
                               const char* stage);
    void setBusy(bool busy);
    void finishFailed(const QString& text);
    // The reload's work (any thread) on the session's own handles: the
    // sorted root, or null.
    static sdk_node_handle reloadGroups(const QVLoginSession& session, std::mutex& rebuildLock);

    QVLoginSession session_;
    bool busy_ = false;
    // Shared with the background steps, which must not reach the sequence
    // itself to take it.
    std::shared_ptr<std::mutex> myLock_ = std::make_shared<std::mutex>();
    std::shared_ptr<Attempt> current_;
};

}  // namespace qv::app
