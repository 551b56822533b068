#pragma once
// What the account screens (login, registration, recovery, password change,
// settings, traffic) ask of the application's session state and shared
// views: the one place that knows the application delegate's names.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/login/QVLoginSequence.h"
#include "app/shell/notify/push_payload.h"
#include "sdk/sdk_types.h"

namespace qv::plat {
class BusyHold;
class Screen;
}  // namespace qv::plat

namespace qv::app {

// --- login ---
QVLoginSession makeLoginSession();
QVAccountPaths accountPaths();
// True once when a login was asked for on appearing (and clears the flag).
bool takeAutoLogin();
void setAutoLogin(bool on);
QString currentServerStr();
// The platform dialog: the address becomes the current one and is stored as
// the settings file's second item.
void storePlatformAddress(const QString& address);

// --- session ---
sdk_server_handle currentServer();
QString loginUserName();
QString loginPass();
void setLoginPass(const QString& password);
uint16_t platformPort();
// The configured platform address ("ZORServiceUrl").
QString oemServiceUrl();
// The resource "AppInfo": "OEMCNCopyRight", "OEMENCopyRight", "OEMPhone".
QString appInfo(const QString& key);
QString appDisplayName();
QString appVersion();

// --- the signed-in account's notification profile ---
// [name, receive "1"/"0", sound, signed in "1"/"0"]; empty before a login.
QStringList notificationProfile();
void setNotificationProfile(const QStringList& profile);
// Puts the profile into the notification file (when it can be read).
void writeNotificationProfile(const QStringList& profile);
// Whether alarm messages are to be received: the settings' switch of the
// signed-in account or, signed out, the stored one of the last account; on
// where no choice was stored.
bool receivesAlarmMessages();

// --- alarm notifications ---
// The top screen as the notification handler tells them apart.
PushTopScreen pushTopScreen();
QVTreePtr currentTree();
// The application badge (the tab bar's and the window's).
void setApplicationBadge(int count);
int applicationBadge();
// Starts a login on the login screen (the alert's "查看" while signed out).
void loginFromNotification();
// "查看" while signed in: the device list is asked to open that device and
// its tab is selected.
void openDeviceFromNotification(const QString& sn);
// Signed out away from the login screen: the top screen is dismissed.
void dismissTopScreen();
// The widget alerts of the whole application are laid over.
QWidget* toastParent();

// --- logout ---
void clearAutoLoginAndPlay();

// --- shared views ---
// The busy shade raised for a wait on behalf of screen; it goes when the
// hold goes (the wait keeps it to its end) or when screen goes.
std::shared_ptr<plat::BusyHold> showShade(const QString& text, QWidget* screen);
void showPostAlertMessage(const QString& text);

}  // namespace qv::app
