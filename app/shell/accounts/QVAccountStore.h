#pragma once
// The accounts that signed in on this machine, in three property lists:
//   curuserfile       the last account's entry
//   userprofile       account name -> entry, at most three after a load
//   notificationfile  account name -> [name, receive "1"/"0", sound,
//                     signed in "1"/"0"]
// An entry is [name, "", remember (bool), "", login time, ""]: the time is
// the local wall-clock time written as if it were UTC, and the remembered
// password is kept in the password vault, never in a file.
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "app/shell/accounts/password_vault.h"

namespace qv::app {

struct QVAccountPaths {
    QString curUserFilePath;
    QString userProfileFilePath;
    QString notificationFilePath;
};

// What fills the login fields.
struct QVRememberedAccount {
    QString name;
    QString password;
    bool remember = false;
};

class QVAccountStore {
public:
    static constexpr int kMaxAccounts = 3;
    static constexpr const char* kDefaultSound = "defaultSound";

    QVAccountStore(QVAccountPaths paths, QVPasswordVault& vault);

    // The moment a login is stored at (the current time unless set).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // After a successful login: the account becomes the newest entry and the
    // last account. `now` is the moment of the login.
    void StoreUserInfo(const QString& name, const QString& password, bool remember);
    void StoreUserInfo(const QString& name, const QString& password, bool remember,
                       const QDateTime& now);
    // The signed-in account's notification entry, kept from an earlier one
    // (receive flag, sound) with the signed-in flag "1". Written back only
    // when the notification file could be read.
    QStringList storeNotificationInfo(const QString& name);
    // The stored accounts, newest first; trims the file to three.
    QVariantList GetLocalUserListInfo();
    // The last account, as the login fields show it.
    QVRememberedAccount remenberLoginAccount();
    // A row of the account list picked: it becomes the last account.
    QVRememberedAccount pickAccount(const QVariantList& entry);
    // A row's delete button: the account leaves the list and the profile
    // file; its notification entry and the last-account file stay.
    void DeleteUser(QVariantList& list, int row);

    // The signed-in account's notification entry written back into the
    // notification file (settings, alarm sound, password change).
    bool writeNotificationProfile(const QStringList& profile);

    const QVariantMap& DicUserProfile() const { return dicUserProfile_; }
    const QVAccountPaths& paths() const { return paths_; }

    // Entry fields.
    static QString entryName(const QVariantList& entry);
    static bool entryRemember(const QVariantList& entry);
    static QDateTime entryDate(const QVariantList& entry);

private:
    QVariantList makeEntry(const QString& name, bool remember, const QDateTime& now) const;
    QString rememberedPassword(const QString& name, bool remember);

    QVAccountPaths paths_;
    QVPasswordVault& vault_;
    QVariantMap dicUserProfile_;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
};

}  // namespace qv::app
