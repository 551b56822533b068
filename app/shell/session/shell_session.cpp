// The account screens' view of the session state: the application
// delegate's.
#include "app/shell/session/shell_session.h"

#include <QPointer>
#include <mutex>

#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/plist.h"
#include "app/platform/registry.h"
#include "app/platform/screen.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/core/AppInfomationManager.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {
namespace {

// Each function below checks this for null and falls back to an empty string, a null handle, zero
// or no action when there is no application delegate.
QVAppDelegate* delegate() {
    return QVAppDelegate::sharedAppDelegate();
}

// An empty path from the delegate, or no delegate at all, falls back to the documents plist of
// that base name, so accountPaths always returns three paths.
QString pathOr(QString path, const char* base) {
    return path.isEmpty() ? plat::document_plist(base) : path;
}

}  // namespace

// Builds the callbacks that the login sequence uses to read and change the session. Each lambda
// looks the delegate up when it is called, not when it is built, so a missing delegate yields
// neutral values instead of a stale pointer.
QVLoginSession makeLoginSession() {
    QVLoginSession x;
    x.serverStr = [] { return currentServerStr(); };
    x.platformPort = [] { return platformPort(); };
    // The desktop window takes the tall phone's layouts, as the re-login does.
    x.clientModel = [] { return QString("iphone5"); };
    x.clientVersion = [] { return AppInfomationManager::sharedAppInfo().bundleVersion; };
    x.server = [] { return currentServer(); };
    x.tree = [] { return currentTree(); };
    x.rights = [] {
        QVAppDelegate* d = delegate();
        return d ? d->session().rights() : qint64(0);
    };
    x.handOver = [](const QVSession::Handover& h) {
        if (QVAppDelegate* d = delegate()) d->session().adopt(h);
    };
    x.takeSession = [] {
        QVAppDelegate* d = delegate();
        // Without a delegate there is no session to end, so an empty handover is returned.
        return d ? d->session().end() : QVSession::Handover{};
    };
    x.setServer = [](sdk_server_handle h) {
        if (QVAppDelegate* d = delegate()) d->session().setServer(h);
    };
    x.setTree = [](QVTreePtr t) {
        if (QVAppDelegate* d = delegate()) d->session().setTree(std::move(t));
    };
    // The node handle is ignored: the delegate saves every group and device and then rebuilds its
    // expanded view.
    x.rebuildNodes = [](sdk_node_handle) {
        if (QVAppDelegate* d = delegate()) {
            d->SaveAllGroupOrDevice();
            d->myexpandViewArrayEx();
        }
    };
    x.storeAccount = [](const QString&, const QString&, bool) {};
    x.startTraffic = [] {};
    return x;
}

QVAccountPaths accountPaths() {
    QVAppDelegate* d = delegate();
    return {pathOr(d ? d->curUserFilePath() : QString(), "curuserfile"),
            pathOr(d ? d->userProfileFilePath() : QString(), "userprofile"),
            pathOr(d ? d->notificationFilePath() : QString(), "notificationfile")};
}

// The flag is read and cleared in one step, so a second call returns false until
// setAutoLogin(true) is called again.
bool takeAutoLogin() {
    QVAppDelegate* d = delegate();
    if (!d || !d->autoLogin()) return false;
    d->setAutoLogin(false);
    return true;
}

void setAutoLogin(bool on) {
    if (QVAppDelegate* d = delegate()) d->setAutoLogin(on);
}

QString currentServerStr() {
    QVAppDelegate* d = delegate();
    return d ? d->serverStr() : QString();
}

void storePlatformAddress(const QString& address) {
    QVAppDelegate* d = delegate();
    if (!d) return;
    QStringList settings = d->localSettingArray();
    // The address replaces the second item. A one-item list gets it appended as its second item
    // (["a"] becomes ["a", address]), but an empty list takes it as its first.
    if (settings.size() < 2)
        settings.append(address);
    else
        settings[1] = address;
    d->setLocalSettingArray(settings);
    // The list is stored in the delegate and in the settings file (or the documents plist
    // "settingfile" when the delegate gives no path) before the address becomes the current one.
    plat::write_plist(pathOr(d->LocalSettingFilePath(), "settingfile"), settings, true);
    d->setServerStr(address);
}

sdk_server_handle currentServer() {
    QVAppDelegate* d = delegate();
    return d ? d->Getmyserverid() : nullptr;
}

QString loginUserName() {
    QVAppDelegate* d = delegate();
    return d ? d->loginUserName() : QString();
}

QString loginPass() {
    QVAppDelegate* d = delegate();
    return d ? d->loginPass() : QString();
}

void setLoginPass(const QString& password) {
    if (QVAppDelegate* d = delegate()) d->setLoginPass(password);
}

uint16_t platformPort() {
    const uint16_t port = AppInfomationManager::sharedAppInfo().oemServicePort;
    // A port of 0, meaning none configured, becomes 80.
    return port ? port : 80;
}

QString oemServiceUrl() {
    return AppInfomationManager::sharedAppInfo().oemServiceUrl;
}

QString appInfo(const QString& key) {
    return plat::AppConfig::load().app_info.value(key).toString();
}

QString appDisplayName() {
    return AppInfomationManager::sharedAppInfo().bundleCurName;
}
QString appVersion() {
    return AppInfomationManager::sharedAppInfo().bundleCurVersion;
}

QStringList notificationProfile() {
    QVAppDelegate* d = delegate();
    return d ? d->notificationProfile() : QStringList();
}

void setNotificationProfile(const QStringList& profile) {
    if (QVAppDelegate* d = delegate()) d->setNotificationProfile(profile);
}

void writeNotificationProfile(const QStringList& profile) {
    QVAccountStore store(accountPaths(), passwordVault());
    store.writeNotificationProfile(profile);
    // The upload runs only after the file has been written, and only when a delegate exists.
    if (QVAppDelegate* d = delegate()) d->uploadNotificationInfo();
}

bool receivesAlarmMessages() {
    QStringList profile = notificationProfile();
    // With no server handle (signed out), the stored profile of the last account replaces the
    // signed-in one.
    if (currentServer() == nullptr)
        profile = QVAccountStore(accountPaths(), passwordVault()).lastAccountNotificationProfile();
    // An empty profile counts as receiving, so alarms are on until a choice is stored.
    return profile.isEmpty() || QVAccountStore::receivesAlarms(profile);
}

PushTopScreen pushTopScreen() {
    QVAppDelegate* d = delegate();
    plat::Screen* top = d ? d->myTopViewController() : nullptr;
    if (!top) return PushTopScreen::Other;
    // The login and player roles are tested before the walk up the parents, so such a screen is
    // reported as itself even inside a tab bar.
    if (dynamic_cast<QVLoginScreenRole*>(top) != nullptr) return PushTopScreen::Login;
    if (dynamic_cast<QVPlayerScreenRole*>(top) != nullptr) return PushTopScreen::Player;
    // A tab's own screen stands for the tab bar that holds it.
    for (QObject* o = top; o; o = o->parent())
        if (qobject_cast<plat::TabBarController*>(o)) return PushTopScreen::TabBar;
    return PushTopScreen::Other;
}

QVTreePtr currentTree() {
    QVAppDelegate* d = delegate();
    return d ? d->GetTreeHandle() : nullptr;
}

void setApplicationBadge(int count) {
    if (QVAppDelegate* d = delegate()) d->setApplicationIconBadgeNumber(count);
}

int applicationBadge() {
    QVAppDelegate* d = delegate();
    return d ? d->applicationIconBadgeNumber() : 0;
}

void loginFromNotification() {
    QVAppDelegate* d = delegate();
    QPointer<plat::Screen> top = d ? d->myTopViewController() : nullptr;
    // The QPointer lets the posted task see null if the screen is destroyed first, and the role is
    // tested again when the task runs.
    if (dynamic_cast<QVLoginScreenRole*>(top.data()) == nullptr) return;
    // After the alert that asked for it has gone.
    plat::post([top] {
        if (auto* login = dynamic_cast<QVLoginScreenRole*>(top.data())) login->login();
    });
}

void openDeviceFromNotification(const QString& sn) {
    QVAppDelegate* d = delegate();
    if (!d) return;
    // The device and the auto-play flag are set even when the tab bar or the devices tab is then
    // not found.
    d->setAutoPlayDevice(sn);
    d->setAutoPlay(true);
    plat::NavigationController* nav = d->navigationControllerLogin();
    auto* tabs = nav ? nav->find<plat::TabBarController>() : nullptr;
    if (!tabs) return;
    const int index = tabs->indexOfTag(tab_tag::devices);
    if (index < 0) return;
    // The stack is popped back to the tab bar without animation before the tab is chosen. When the
    // devices tab at index 0 is already shown, index 1 and then index 0 are selected.
    nav->popTo(tabs, false);
    // Selecting the tab that is already shown would not make it appear again.
    if (tabs->selectedIndex() == index && tabs->count() > 1) tabs->select(index == 0 ? 1 : 0);
    tabs->select(index);
}

void dismissTopScreen() {
    QVAppDelegate* d = delegate();
    if (plat::Screen* top = d ? d->myTopViewController() : nullptr) top->dismiss(true);
}

QWidget* toastParent() {
    QVAppDelegate* d = delegate();
    // Application-wide alerts go over the login navigation controller when it exists, and over the
    // platform's toast window otherwise.
    if (d && d->navigationControllerLogin()) return d->navigationControllerLogin();
    return plat::toast_window();
}

void clearAutoLoginAndPlay() {
    if (QVAppDelegate* d = delegate()) {
        d->setAutoLogin(false);
        d->setAutoPlay(false);
    }
}

std::shared_ptr<plat::BusyHold> showShade(const QString& text, QWidget* screen) {
    QVAppDelegate* d = delegate();
    // Callers must accept a null hold when there is no delegate.
    return d != nullptr ? d->SetMyShadeView(text, screen) : nullptr;
}

void showPostAlertMessage(const QString& text) {
    // Without a delegate the message falls back to a plain toast.
    if (QVAppDelegate* d = delegate())
        d->ShowPostAlertMessage(text);
    else
        plat::show_toast(text);
}

}  // namespace qv::app
