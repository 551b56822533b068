#include "app/shell/core/QVAppDelegate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>
#include <cstring>
#include <deque>

#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/bundle.h"
#include "app/platform/main_tabs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/plist.h"
#include "app/platform/registry.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/toast.h"
#include "app/platform/top_screen.h"
#include "app/platform/ui_thread.h"
#include "app/platform/user_defaults.h"
#include "app/shell/common/QVShadeView.h"
#include "app/shell/core/AppInfomationManager.h"
#include "app/shell/core/session_call.h"

namespace {

QVAppDelegate* g_shared = nullptr;

std::mutex& hooks_mutex() {
    static std::mutex m;
    return m;
}
QVTrafficHooks& traffic_hooks() {
    static QVTrafficHooks h;
    return h;
}
QVAppDelegate::RemoteNotificationHandler& notification_handler() {
    static QVAppDelegate::RemoteNotificationHandler h;
    return h;
}

// The tab bar item that carries the alarm mark (the device list and the
// alarm list mark the same item).
constexpr int k_badge_tab_index = 1;

// Turns the main window's minimised and hidden states into the delegate's
// background and foreground.
class WindowStateWatch : public QObject {
public:
    WindowStateWatch(QWidget* window, std::function<void(bool hidden)> changed)
        : QObject(window), window_(window), changed_(std::move(changed)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::WindowStateChange ||
                                   event->type() == QEvent::Hide || event->type() == QEvent::Show))
            changed_(window_->isMinimized() || !window_->isVisible());
        return false;
    }

private:
    QWidget* window_;
    std::function<void(bool)> changed_;
};

// The root of the navigation until the login screen registers itself.
class LoginPlaceholder : public qv::plat::Screen {
public:
    LoginPlaceholder() {
        setObjectName("QVLoginView");
        setTitle(QStringLiteral("登录"));
    }
};

}  // namespace

QVAppDelegate::QVAppDelegate() {
    g_shared = this;
    // A re-sign-in signs in where the configuration says, as the login does.
    session_.setLoginTarget([] {
        const AppInfomationManager& info = AppInfomationManager::sharedAppInfo();
        return QVSession::LoginTarget{info.oemServicePort != 0 ? info.oemServicePort : uint16_t(80),
                                      info.bundleVersion};
    });
    // The tab shows the session's one badge, whoever set it.
    connect(&session_, &QVSession::badgeChanged, this, [this] { showBadge(); });
    // A re-sign-in's new tree: the screens built on the collections rebuild.
    connect(&session_, &QVSession::collectionsReplaced, this,
            [this] { emit collectionsRebuilt(); });
    // Whatever screen comes on top (pushed, popped back to, presented, its
    // tab selected) is the top screen, without the screen saying so.
    qv::plat::set_top_screen_listener(
        [this](qv::plat::Screen* top) { setMyTopViewController(top); });
}

QVAppDelegate::~QVAppDelegate() {
    if (g_shared == this) {
        g_shared = nullptr;
        qv::plat::set_top_screen_listener({});
    }
}

QVAppDelegate* QVAppDelegate::sharedAppDelegate() {
    return g_shared;
}

void QVAppDelegate::setTrafficHooks(QVTrafficHooks hooks) {
    std::lock_guard lock(hooks_mutex());
    traffic_hooks() = std::move(hooks);
}

void QVAppDelegate::setRemoteNotificationHandler(RemoteNotificationHandler handler) {
    std::lock_guard lock(hooks_mutex());
    notification_handler() = std::move(handler);
}

void QVAppDelegate::traffic(const std::function<void()> QVTrafficHooks::*hook) const {
    std::function<void()> f;
    {
        std::lock_guard lock(hooks_mutex());
        f = traffic_hooks().*hook;
    }
    if (f) f();
}

qv::plat::NavigationController* QVAppDelegate::didFinishLaunching() {
    qv::plat::assert_ui_thread("didFinishLaunching");
    // 1. The status bar's style has no desktop counterpart.
    // 2. The recordings folder.
    localVideoPath_ = qv::plat::local_video_dir();
    qv::plat::make_path(localVideoPath_);
    // 3. The account files' paths.
    curUserFilePath_ = qv::plat::document_plist("curuserfile");
    userProfileFilePath_ = qv::plat::document_plist("userprofile");
    notificationFilePath_ = qv::plat::document_plist("notificationfile");
    // 4. The record search's default mode.
    auto& defaults = qv::plat::UserDefaults::standard();
    if (!defaults.has("remoteRecordModeStatus"))
        defaults.set("remoteRecordModeStatus", QStringLiteral("3"));
    // 5. The traffic counters' base.
    traffic(&QVTrafficHooks::rebase);
    // 6. The information manager (the configuration file is read now).
    infoManager_ = &AppInfomationManager::sharedAppInfo();
    infoManager_->reload();
    // 7. The statistics database opens with initNetStatistics (step 12).
    // 9. Reachability of the test host.
    hostReach_ = new qv::plat::Reachability(infoManager_->netStatusUrl, this);
    connect(hostReach_, &qv::plat::Reachability::changed, this,
            [this](qv::plat::NetStatus s) { on_reachability(s); });
    hostReach_->startNotifier();
    // 10. The platform's address from the configuration.
    setServerStr(infoManager_->oemServiceUrl);
    // 11. The settings file: index 0 is the configured address, written on
    // first start; the launch reads but never takes the address from it.
    LocalSettingFilePath_ = qv::plat::document_plist("settingfile");
    QStringList setting;
    if (QFileInfo::exists(LocalSettingFilePath_)) {
        if (auto v = qv::plat::read_plist(LocalSettingFilePath_)) setting = v->toStringList();
    } else {
        if (!serverStr().isEmpty()) setting << serverStr();
        qv::plat::write_plist(LocalSettingFilePath_, setting, true);
    }
    setLocalSettingArray(setting);
    // 12. The SDK, the collections, the shutter sound, the statistics.
    sdk_init();
    session_.end();
    qv::plat::copy_if_missing(qv::plat::bundle_file("snapshot.caf"),
                              qv::plat::documents_dir() + "/snapshot.caf");
    traffic(&QVTrafficHooks::initNetStatistics);
    // 13. The login screen at the root of the navigation, the shade over it.
    auto make_login = qv::app::login_screen_factory();
    qv::plat::Screen* login = make_login ? make_login() : new LoginPlaceholder;
    nav_ = new qv::plat::NavigationController(login);
    nav_->setObjectName("root_navigation");
    shade_ = new QVShadeView(nav_);
    QPointer<QVShadeView> shade = shade_;
    busy_ = new qv::plat::BusyCover(
        [shade](const QString& text) {
            if (!shade) return;
            shade->SetLabel(text);
            // Raised first: a shade that came up under a screen presented
            // since it was made would take the keys through that screen.
            shade->raise();
            shade->show();
        },
        [shade] {
            if (!shade) return;
            shade->SetLabel("");
            shade->hide();
        },
        shade_);
    qv::plat::set_toast_window(nav_);
    // The login screen is on top from the start.
    setMyTopViewController(qv::plat::top_screen_of(nav_));
    return nav_;
}

qv::plat::Screen* QVAppDelegate::showMainTabBar() {
    qv::plat::assert_ui_thread("showMainTabBar");
    if (!nav_) return nullptr;
    auto* tabs = qv::app::make_main_tab_bar();
    tabs->setObjectName("main_tab_bar");
    nav_->push(tabs);
    showBadge();
    return tabs;
}

// ---- life cycle ----

void QVAppDelegate::followWindow(QWidget* window) {
    windowHidden_ = window->isMinimized() || !window->isVisible();
    new WindowStateWatch(window, [this](bool hidden) { windowStateChanged(hidden); });
}

void QVAppDelegate::windowStateChanged(bool hidden) {
    if (hidden == windowHidden_) return;
    windowHidden_ = hidden;
    if (hidden) {
        applicationWillResignActive();
        applicationDidEnterBackground();
    } else {
        applicationWillEnterForeground();
        applicationDidBecomeActive();
    }
}

void QVAppDelegate::applicationWillResignActive() {
    traffic(&QVTrafficHooks::stopTimer);
    traffic(&QVTrafficHooks::rebase);
    if (auto* h = dynamic_cast<QVLifecycleHandler*>(myTopViewController()))
        h->applicationWillResignActive();
}

void QVAppDelegate::applicationDidEnterBackground() {
    traffic(&QVTrafficHooks::stopTimer);
    traffic(&QVTrafficHooks::rebase);
    setApplicationIconBadgeNumber(0);
    if (auto* h = dynamic_cast<QVLifecycleHandler*>(myTopViewController()))
        h->applicationDidEnterBackground();
}

void QVAppDelegate::applicationWillEnterForeground() {
    traffic(&QVTrafficHooks::rebase);
    if (signed_in()) traffic(&QVTrafficHooks::startTimer);
    qv::plat::Screen* top = myTopViewController();
    const bool login_on_top = top != nullptr && nav_ && top == nav_->root();
    if (!login_on_top) traffic(&QVTrafficHooks::startTimer);
    if (auto* h = dynamic_cast<QVLifecycleHandler*>(top)) h->applicationWillEnterForeground();
}

void QVAppDelegate::applicationDidBecomeActive() {
    traffic(&QVTrafficHooks::rebase);
    if (signed_in()) traffic(&QVTrafficHooks::startTimer);
    setApplicationIconBadgeNumber(0);
}

int QVAppDelegate::applicationIconBadgeNumber() const {
    return session_.badge();
}

void QVAppDelegate::setApplicationIconBadgeNumber(int count) {
    // The tab follows through badgeChanged, on the UI thread.
    session_.setBadge(count);
}

void QVAppDelegate::showBadge() {
    // The tab bar exists only while signed in; the next one reads the badge
    // when it is built.
    auto* tabs = nav_ ? nav_->find<qv::plat::TabBarController>() : nullptr;
    if (tabs == nullptr || tabs->count() <= k_badge_tab_index) return;
    tabs->setBadge(k_badge_tab_index,
                   applicationIconBadgeNumber() > 0 ? QStringLiteral("") : QString());
}

void QVAppDelegate::didReceiveRemoteNotification(const QVariantMap& payload) {
    qv::plat::assert_ui_thread("didReceiveRemoteNotification");
    RemoteNotificationHandler handler;
    {
        std::lock_guard lock(hooks_mutex());
        handler = notification_handler();
    }
    if (handler) handler(payload);
    emit remoteNotificationReceived(payload);
}

void QVAppDelegate::receiveRemoteNotificationsFrom(qv::plat::RemoteNotifications& source) {
    notifications_ = &source;
    connect(&source, &qv::plat::RemoteNotifications::received, this,
            &QVAppDelegate::didReceiveRemoteNotification);
}

QString QVAppDelegate::notificationSocketPath() const {
    return notifications_ && notifications_->listening() ? notifications_->path() : QString();
}

void QVAppDelegate::applicationWillTerminate() {
    // The session's tree goes with the last holder (the handover here, when
    // no screen is left).
    const QVSession::Handover was = session_.end();
    if (was.server != nullptr) sdk_server_logout(was.server);
}

void QVAppDelegate::on_reachability(qv::plat::NetStatus s) {
    int64_t net = 0;
    if (s == qv::plat::NetStatus::WiFi) net = 1;
    if (s == qv::plat::NetStatus::Cellular) net = 2;
    {
        std::lock_guard lock(mutex_);
        netIsChange_ = true;
        CurrentNET_ = net;
    }
    emit reachabilityChanged(net);
}

// ---- session ----

#define QV_LOCKED_GET(type, name, field) \
    type QVAppDelegate::name() const {   \
        std::lock_guard lock(mutex_);    \
        return field;                    \
    }
#define QV_LOCKED_SET(type, name, field) \
    void QVAppDelegate::name(type v) {   \
        std::lock_guard lock(mutex_);    \
        field = v;                       \
    }

QV_LOCKED_GET(bool, autoLogin, autoLogin_)
QV_LOCKED_SET(bool, setAutoLogin, autoLogin_)
QV_LOCKED_GET(bool, autoPlay, autoPlay_)
QV_LOCKED_SET(bool, setAutoPlay, autoPlay_)
QV_LOCKED_GET(QString, autoPlayDevice, autoPlayDevice_)
QV_LOCKED_SET(const QString&, setAutoPlayDevice, autoPlayDevice_)
QV_LOCKED_GET(int64_t, CurrentNET, CurrentNET_)
QV_LOCKED_GET(bool, netIsChange, netIsChange_)
QV_LOCKED_SET(const QString&, setDeviceToken, deviceToken_)
QV_LOCKED_GET(QStringList, localSettingArray, localSettingArray_)
QV_LOCKED_SET(const QStringList&, setLocalSettingArray, localSettingArray_)
#undef QV_LOCKED_GET
#undef QV_LOCKED_SET

#define QV_SESSION_FORWARD(type, name, to) \
    type QVAppDelegate::name() const {     \
        return session_.to();              \
    }
#define QV_SESSION_FORWARD_SET(type, name, to) \
    void QVAppDelegate::name(type v) {         \
        session_.to(v);                        \
    }
QV_SESSION_FORWARD(sdk_server_handle, Getmyserverid, server)
QV_SESSION_FORWARD_SET(sdk_server_handle, Setmyserverid, setServer)
QV_SESSION_FORWARD(QVTreePtr, GetTreeHandle, tree)
QV_SESSION_FORWARD_SET(QVTreePtr, SetTreeHandle, setTree)
QV_SESSION_FORWARD(_USER_INFO*, GetUserInfo, userInfo)
QV_SESSION_FORWARD_SET(_USER_INFO*, SetUserInfo, setUserInfo)
QV_SESSION_FORWARD(QString, serverStr, serverStr)
QV_SESSION_FORWARD_SET(const QString&, setServerStr, setServerStr)
QV_SESSION_FORWARD(QString, loginUserName, loginUserName)
QV_SESSION_FORWARD(QString, loginPass, loginPass)
QV_SESSION_FORWARD_SET(const QString&, setLoginPass, setLoginPass)
QV_SESSION_FORWARD(QStringList, notificationProfile, notificationProfile)
QV_SESSION_FORWARD_SET(const QStringList&, setNotificationProfile, setNotificationProfile)
QV_SESSION_FORWARD(QList<QVObjNodePtr>, AllGroup, AllGroup)
QV_SESSION_FORWARD(QList<QVObjNodePtr>, AllDevice, AllDevice)
QV_SESSION_FORWARD(QList<QVObjNodePtr>, expandViewArray, expandViewArray)
QV_SESSION_FORWARD(int64_t, deviceActor, rights)
QV_SESSION_FORWARD_SET(int64_t, setDeviceActor, setRights)
QV_SESSION_FORWARD(bool, hasSession, signedIn)
#undef QV_SESSION_FORWARD
#undef QV_SESSION_FORWARD_SET

void QVAppDelegate::setLoginUserName(const QString& name) {
    session_.setCredentials(name, session_.loginPass());
}

QHash<QString, QVObjNodePtr> QVAppDelegate::groupData() const {
    return session_.groupData();
}

QHash<QString, QVObjNodePtr> QVAppDelegate::deviceData() const {
    return session_.deviceData();
}

QHash<QString, QVObjNodePtr> QVAppDelegate::AllgroupAnddevData() const {
    return session_.AllgroupAnddevData();
}

QMap<QString, QString> QVAppDelegate::DictCurDevAtindex() const {
    return session_.DictCurDevAtindex();
}

void QVAppDelegate::Resetmyserverid() {
    Setmyserverid(nullptr);
}

qv::plat::Screen* QVAppDelegate::myTopViewController() const {
    std::lock_guard lock(mutex_);
    return myTopViewController_.data();
}

void QVAppDelegate::setMyTopViewController(qv::plat::Screen* s) {
    std::lock_guard lock(mutex_);
    myTopViewController_ = s;
}

// ---- services ----

void QVAppDelegate::ShowPostAlertMessage(const QString& text, QWidget* inView) {
    // The overlay is built on the UI thread whoever calls, with or without a
    // view: a widget made on a background thread would corrupt the UI.
    qv::plat::show_toast(text, inView);
}

std::shared_ptr<qv::plat::BusyHold> QVAppDelegate::SetMyShadeView(const QString& text,
                                                                  QWidget* onBehalfOf) {
    QPointer<qv::plat::BusyCover> busy = busy_;
    // Before the launch there is no shade to hold.
    if (!busy) return nullptr;
    return busy->raise(text, onBehalfOf);
}

void QVAppDelegate::RemoveMyShadeView(const std::shared_ptr<qv::plat::BusyHold>& hold) {
    if (hold) hold->end();
}

void QVAppDelegate::SaveAllGroupOrDevice() {
    session_.rebuildGroups();
}

void QVAppDelegate::myexpandViewArrayEx() {
    session_.rebuildTopLevel();
}

void QVAppDelegate::DeleteAllsettingFile() {
    qv::plat::delete_with_extension(qv::plat::documents_dir(), "plist");
}

void QVAppDelegate::HandleSaveToken(const QStringList& profile) {
    if (profile.size() < 4) return;
    auto as_bool = [](const QString& s) {
        return s == "1" || s.compare("true", Qt::CaseInsensitive) == 0 ||
               s.compare("yes", Qt::CaseInsensitive) == 0;
    };
    const int status = as_bool(profile[1]) && as_bool(profile[3]) ? 1 : 0;
    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    QString token;
    {
        std::lock_guard lock(mutex_);
        token = deviceToken_;
    }
    const auto config = qv::plat::AppConfig::load();
    // The gateway's shared key suffix lives in the configuration, and the
    // key is never logged.
    const QString suffix =
        config.raw.value("PushTokenKeySuffix", QStringLiteral("pexrud")).toString();
    const QString plain =
        QString("%1%2%3%4%5%6").arg(profile[0], token).arg(status).arg(1).arg(timestamp, suffix);
    const QByteArray key =
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
    const AppInfomationManager& info = AppInfomationManager::sharedAppInfo();
    if (info.pushGatewayServiceUrl.isEmpty()) return;
    const sdk_server_handle server = Getmyserverid();
    if (server == nullptr) return;
    const QByteArray host = info.pushGatewayServiceUrl.toUtf8();
    const QByteArray user = profile[0].toUtf8();
    const QByteArray tok = token.toUtf8();
    const QByteArray ts = timestamp.toUtf8();
    const QByteArray sound = QString("%1.mp3").arg(profile[2]).toUtf8();
    _SAVE_TOKEN_PARAM p{};
    p.host = host.constData();
    p.port = info.pushGatewayServicePort != 0 ? info.pushGatewayServicePort : 80;
    p.username = user.constData();
    p.deviceType = 7;
    p.deviceToken = tok.constData();
    p.forall = 1;
    p.status = status;
    p.timestamp = ts.constData();
    p.starttime = "2015-01-01T00:00:00";
    p.endtime = "2015-12-31T23:59:59";
    p.sn = "";
    p.key = key.constData();
    p.sound = sound.constData();
    sdk_server_save_token(server, &p);
}

QVSession* qv::app::app_session() {
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    return d ? &d->session() : nullptr;
}
