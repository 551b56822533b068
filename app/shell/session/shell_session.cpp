// The account screens' view of the session state. Until the application
// delegate holds it, the state lives here, behind one lock, since the
// sign-in writes it from its background thread.
#include "app/shell/session/shell_session.h"

#include <QApplication>
#include <QPointer>
#include <QSysInfo>
#include <mutex>

#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/plist.h"
#include "app/platform/progress_hud.h"
#include "app/platform/screen.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"
#include "app/shell/accounts/QVAccountStore.h"

namespace qv::app {
namespace {

struct State {
    std::mutex lock;
    bool loaded = false;
    plat::AppConfig config;
    QString serverStr;
    sdk_server_handle server = nullptr;
    sdk_tree_handle tree = nullptr;
    _USER_INFO* userInfo = nullptr;
    QString loginUserName;
    QString loginPass;
    bool autoLogin = false;
    QStringList notificationProfile;
    int badge = 0;
};

State& state() {
    static State s;
    return s;
}

// The configuration, read once (first use is on the UI thread).
State& loaded() {
    State& s = state();
    std::lock_guard g(s.lock);
    if (!s.loaded) {
        s.config = plat::AppConfig::load();
        s.serverStr = s.config.service_url;
        s.loaded = true;
    }
    return s;
}

QPointer<plat::Screen>& topScreen() {
    static QPointer<plat::Screen> top;
    return top;
}

template <class T>
T get(T State::*field) {
    State& s = loaded();
    std::lock_guard g(s.lock);
    return s.*field;
}

template <class T>
void put(T State::*field, T value) {
    State& s = loaded();
    std::lock_guard g(s.lock);
    s.*field = std::move(value);
}

}  // namespace

QVLoginSession makeLoginSession() {
    QVLoginSession x;
    x.serverStr = [] { return get(&State::serverStr); };
    x.platformPort = [] { return platformPort(); };
    x.clientModel = [] { return QSysInfo::prettyProductName(); };
    x.clientVersion = [] { return appVersion(); };
    x.server = [] { return get(&State::server); };
    x.setServer = [](sdk_server_handle h) { put(&State::server, h); };
    x.setTree = [](sdk_tree_handle t) { put(&State::tree, t); };
    x.setUserInfo = [](_USER_INFO* u) { put(&State::userInfo, u); };
    x.setLoginUser = [](const QString& name, const QString& password) {
        put(&State::loginUserName, name);
        put(&State::loginPass, password);
    };
    x.rebuildNodes = [](sdk_node_handle) {};
    x.storeAccount = [](const QString&, const QString&, bool) {};
    x.startTraffic = [] {};
    return x;
}

QVAccountPaths accountPaths() {
    return {plat::document_plist("curuserfile"), plat::document_plist("userprofile"),
            plat::document_plist("notificationfile")};
}

void loginScreenAppearing(plat::Screen* screen) {
    setTopScreen(screen);
}

bool takeAutoLogin() {
    State& s = loaded();
    std::lock_guard g(s.lock);
    const bool was = s.autoLogin;
    s.autoLogin = false;
    return was;
}

void setAutoLogin(bool on) {
    put(&State::autoLogin, on);
}

QString currentServerStr() {
    return get(&State::serverStr);
}

void storePlatformAddress(const QString& address) {
    const QString path = plat::document_plist("settingfile");
    QVariantList settings = plat::read_plist(path).value_or(QVariant()).toList();
    if (settings.size() < 2)
        settings.append(address);
    else
        settings[1] = address;
    plat::write_plist(path, settings, true);
    put(&State::serverStr, address);
}

void setTopScreen(plat::Screen* screen) {
    topScreen() = screen;
}

sdk_server_handle currentServer() {
    return get(&State::server);
}
QString loginUserName() {
    return get(&State::loginUserName);
}
QString loginPass() {
    return get(&State::loginPass);
}
void setLoginPass(const QString& password) {
    put(&State::loginPass, password);
}

uint16_t platformPort() {
    const uint16_t port = loaded().config.service_port;
    return port ? port : 80;
}

QString oemServiceUrl() {
    return loaded().config.service_url;
}
QString appInfo(const QString& key) {
    return loaded().config.app_info.value(key).toString();
}
QString appDisplayName() {
    return loaded().config.display_name;
}
QString appVersion() {
    return loaded().config.bundle_version;
}

QStringList notificationProfile() {
    return get(&State::notificationProfile);
}
void setNotificationProfile(const QStringList& profile) {
    put(&State::notificationProfile, profile);
}

void writeNotificationProfile(const QStringList& profile) {
    QVAccountStore store(accountPaths(), passwordVault());
    store.writeNotificationProfile(profile);
}

PushTopScreen pushTopScreen() {
    plat::Screen* top = topScreen().data();
    if (!top) return PushTopScreen::Other;
    if (top->inherits("qv::app::QVLoginView")) return PushTopScreen::Login;
    if (top->inherits("qv::app::QVPlayerViewController") ||
        top->objectName() == "QVPlayerViewController")
        return PushTopScreen::Player;
    // A tab's own screen stands for the tab bar that holds it.
    for (QObject* o = top; o; o = o->parent())
        if (qobject_cast<plat::TabBarController*>(o)) return PushTopScreen::TabBar;
    return PushTopScreen::Other;
}

sdk_tree_handle currentTree() {
    return get(&State::tree);
}
void setApplicationBadge(int count) {
    put(&State::badge, count);
}
int applicationBadge() {
    return get(&State::badge);
}

void loginFromNotification() {
    if (plat::Screen* top = topScreen().data())
        QMetaObject::invokeMethod(top, "login", Qt::QueuedConnection);
}

void dismissTopScreen() {
    if (plat::Screen* top = topScreen().data()) top->dismiss(true);
}

QWidget* toastParent() {
    return plat::toast_window();
}

void clearAutoLoginAndPlay() {
    put(&State::autoLogin, false);
}

namespace {

QPointer<plat::ProgressHud>& shade() {
    static QPointer<plat::ProgressHud> hud;
    return hud;
}

void onUi(std::function<void()> fn) {
    if (plat::is_ui_thread())
        fn();
    else
        plat::post(std::move(fn));
}

}  // namespace

void showShade(const QString& text) {
    onUi([text] {
        if (shade())
            shade()->setLabel(text);
        else
            shade() = plat::ProgressHud::showOn(nullptr, text);
    });
}

void removeShade() {
    onUi([] {
        if (shade()) shade()->finish();
        shade().clear();
    });
}

void showPostAlertMessage(const QString& text) {
    plat::show_toast(text);
}

}  // namespace qv::app
