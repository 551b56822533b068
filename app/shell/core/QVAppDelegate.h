#pragma once
// The application's delegate: the launch, the life-cycle handlers, and the
// few services all screens share (the overlay message, the busy shade, the
// re-login, the rebuild of the node collections). The session state (the
// platform session, its tree, the user, the rights, the node collections,
// the badge and the notification profile) is one object, session(), which
// the delegate holds; its session accessors forward there.
//
// The delegate's own state (the top screen, the flags, the paths) is read
// from the UI thread and background threads and sits behind one mutex.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <mutex>

#include "app/platform/busy_cover.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/network.h"
#include "app/platform/screen.h"
#include "app/shell/common/QVShadeView.h"
#include "app/shell/core/QVLifecycle.h"
#include "app/shell/core/QVObjNode.h"
#include "app/shell/core/QVSession.h"
#include "sdk/sdk.h"

class AppInfomationManager;
namespace qv::plat {
class RemoteNotifications;
}

class QVAppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int k_keep_time_seconds = QVSession::k_keep_time_seconds;
    static constexpr int k_login_text_size = QVSession::k_login_text_size;
    static constexpr int k_login_with_text = QVSession::k_login_with_text;

    QVAppDelegate();
    ~QVAppDelegate() override;
    static QVAppDelegate* sharedAppDelegate();
    static void setTrafficHooks(QVTrafficHooks hooks);
    // The alarm handling plugs in here (the notify area registers it before
    // main() runs): every payload the delegate receives goes to it, on the UI
    // thread.
    using RemoteNotificationHandler = std::function<void(const QVariantMap&)>;
    static void setRemoteNotificationHandler(RemoteNotificationHandler handler);

    // Steps 1-13 of the launch: files and defaults, configuration,
    // reachability, the SDK, the shade, and the root navigation with the
    // login screen, which the caller puts into its window and shows.
    qv::plat::NavigationController* didFinishLaunching();
    qv::plat::NavigationController* navigationControllerLogin() const { return nav_; }
    QVShadeView* shadeView() const { return shade_; }
    // Pushes the tab bar of the registered tabs (after sign-in).
    qv::plat::Screen* showMainTabBar();

    // ---- life cycle ----
    // On the desktop the application is in the background while its main
    // window is minimised or hidden (X11 reports neither as an application
    // state): the window's own state drives the four handlers below.
    void followWindow(QWidget* window);
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    // The one application badge: set by an alarm notification and by unread
    // alarms, cleared by the life cycle; the tab bar's second item shows it
    // as a mark. Any thread; the tab is redrawn on the UI thread.
    int applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(int count);
    // The process ends: the platform session ends with it, so the platform
    // and the SDK are left with nothing open.
    void applicationWillTerminate();

    // ---- session (forwards to session()) ----
    QVSession& session() { return session_; }
    const QVSession& session() const { return session_; }
    sdk_server_handle Getmyserverid() const;
    void Setmyserverid(sdk_server_handle h);
    void Resetmyserverid();  // only forgets the handle
    QVTreePtr GetTreeHandle() const;
    void SetTreeHandle(QVTreePtr tree);
    _USER_INFO* GetUserInfo() const;
    void SetUserInfo(_USER_INFO* info);
    QString serverStr() const;
    void setServerStr(const QString& s);
    QString loginUserName() const;
    void setLoginUserName(const QString& s);
    QString loginPass() const;
    void setLoginPass(const QString& s);
    bool autoLogin() const;
    void setAutoLogin(bool v);
    bool autoPlay() const;
    void setAutoPlay(bool v);
    QString autoPlayDevice() const;
    void setAutoPlayDevice(const QString& sn);
    int64_t CurrentNET() const;
    bool netIsChange() const;
    void setDeviceToken(const QString& token);
    qv::plat::Screen* myTopViewController() const;
    void setMyTopViewController(qv::plat::Screen* s);

    // ---- node collections (snapshots) ----
    QList<QVObjNodePtr> AllGroup() const;
    QList<QVObjNodePtr> AllDevice() const;
    QList<QVObjNodePtr> expandViewArray() const;
    // The session's rights mask as the login read it: the first device's
    // that has one, -1 when none has, 0 before any login. Every screen (both
    // tabs included) takes this one value.
    int64_t deviceActor() const;
    void setDeviceActor(int64_t rights);
    static int64_t rightsOfTree(sdk_tree_handle tree, int64_t previous) {
        return QVSession::rightsOfTree(tree, previous);
    }
    // Signed in with everything the session's screens read in place (the
    // handle, the tree and its collections): the menu follows this.
    bool hasSession() const;
    QHash<QString, QVObjNodePtr> groupData() const;
    QHash<QString, QVObjNodePtr> deviceData() const;
    QHash<QString, QVObjNodePtr> AllgroupAnddevData() const;
    QMap<QString, QString> DictCurDevAtindex() const;

    // ---- profiles and files ----
    QString localVideoPath() const { return localVideoPath_; }
    QString curUserFilePath() const { return curUserFilePath_; }
    QString userProfileFilePath() const { return userProfileFilePath_; }
    QString notificationFilePath() const { return notificationFilePath_; }
    QString LocalSettingFilePath() const { return LocalSettingFilePath_; }
    QStringList localSettingArray() const;
    void setLocalSettingArray(const QStringList& a);
    // The signed-in account's notification profile [name, receive "1"/"0",
    // sound, signed in "1"/"0"] (empty before a login). The one copy every
    // screen reads and changes: the settings switch, the alarm sound and the
    // logout each start from what the last of them set.
    QStringList notificationProfile() const;
    void setNotificationProfile(const QStringList& profile);

    // ---- services ----
    // A one-second overlay on the window (or view); any thread.
    void ShowPostAlertMessage(const QString& text, QWidget* inView = nullptr);
    // The busy shade over the window, raised for a wait on behalf of a
    // screen (null: for the wait alone); any thread. It stays while the
    // returned hold lives and the screen exists (plat::BusyCover), so a
    // wait keeps the hold to its end and nobody has to take the shade away.
    std::shared_ptr<qv::plat::BusyHold> SetMyShadeView(const QString& text,
                                                       QWidget* onBehalfOf = nullptr);
    // Ends that hold now: the shade goes unless another wait holds it.
    void RemoveMyShadeView(const std::shared_ptr<qv::plat::BusyHold>& hold);
    // Ends the running session, signs in again with the stored credentials
    // and loads the group list and tree; the new session takes the old one's
    // place once its collections are built, and a failure leaves the
    // session's state (and the menu) as it was. Concurrent callers share one
    // attempt. A session that answers with a text (14) is ended, not kept.
    // Blocks: never on the UI thread.
    bool reconnectToServer() { return session_.relogin(); }
    void SaveAllGroupOrDevice();
    void myexpandViewArrayEx();
    void DeleteAllsettingFile();
    void uploadNotificationInfo() {}
    // Uploads the push token with the alarm-push choices [user, receive "1"/"0",
    // sound name, logged-in "1"/"0"]; blocks.
    void HandleSaveToken(const QStringList& profile);

    // A remote notification's payload ("aps", "alert", "loc-key", "sn",
    // "channel"), from the launch or while running: handed to the registered
    // alarm handling, and announced by the signal.
    void didReceiveRemoteNotification(const QVariantMap& payload);
    // Payloads arriving on the notification socket reach
    // didReceiveRemoteNotification.
    void receiveRemoteNotificationsFrom(qv::plat::RemoteNotifications& source);
    // Where that socket listens; empty when it does not (notifications off).
    QString notificationSocketPath() const;

    // Tells the screens built on the node collections that they were
    // rebuilt (a reload after a device was added); any thread.
    void announceCollectionsRebuilt() { emit collectionsRebuilt(); }

signals:
    void reachabilityChanged(int64_t currentNet);
    // Delivered on each receiver's own thread.
    void collectionsRebuilt();
    void remoteNotificationReceived(const QVariantMap& payload);

private:
    void on_reachability(qv::plat::NetStatus s);
    void showBadge();
    void windowStateChanged(bool hidden);
    void traffic(const std::function<void()> QVTrafficHooks::*hook) const;
    bool signed_in() const { return Getmyserverid() != nullptr; }

    QVSession session_;
    mutable std::mutex mutex_;
    bool autoLogin_ = false;
    bool autoPlay_ = false;
    QString autoPlayDevice_;
    int64_t CurrentNET_ = 0;
    bool netIsChange_ = false;
    QString deviceToken_;
    QStringList localSettingArray_;
    QPointer<qv::plat::Screen> myTopViewController_;

    QString localVideoPath_, curUserFilePath_, userProfileFilePath_, notificationFilePath_,
        LocalSettingFilePath_;
    AppInfomationManager* infoManager_ = nullptr;
    qv::plat::Reachability* hostReach_ = nullptr;
    QPointer<qv::plat::NavigationController> nav_;
    QPointer<qv::plat::RemoteNotifications> notifications_;
    QPointer<QVShadeView> shade_;
    QPointer<qv::plat::BusyCover> busy_;  // who holds the shade up
    bool windowHidden_ = false;           // UI thread
};
