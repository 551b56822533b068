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
#include <QObject>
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

// Told on the UI thread when the keyring did not take a password the user
// asked to remember: the account's stored entry no longer claims it is
// remembered, and a login screen showing the account unticks its choice.
class QVRememberNotice : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kText = "无法使用系统钥匙环，密码不会被记住";
    static QVRememberNotice& instance();
signals:
    void notRemembered(const QString& account);
};

// What fills the login fields. The password is never in it: it comes later
// from the vault (lookupPassword).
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
    // last account. `now` is the moment of the login. A remembered password
    // goes to the vault without waiting for it; when the vault does not take
    // it, the entry's remember choice is cleared again (QVRememberNotice).
    void StoreUserInfo(const QString& name, const QString& password, bool remember);
    void StoreUserInfo(const QString& name, const QString& password, bool remember,
                       const QDateTime& now);
    // The signed-in account's notification entry, kept from an earlier one
    // (receive flag, sound) with the signed-in flag "1". Written back only
    // when the notification file could be read.
    QStringList storeNotificationInfo(const QString& name);
    // The stored accounts, newest first; trims the file to three. The
    // password of an account that goes is forgotten; a damaged file is kept
    // aside, the accounts that still read stay, and the passwords of the
    // others are forgotten; a missing file is written anew and the passwords
    // of the accounts it does not name are forgotten. Forgetting them stays
    // owed (sweepMarkerPath) until the vault has done it: the first load of
    // a later store (a later start) asks again.
    QVariantList GetLocalUserListInfo();
    // The last account, as the login fields show it.
    QVRememberedAccount remenberLoginAccount();
    // A row of the account list picked: it becomes the last account.
    QVRememberedAccount pickAccount(const QVariantList& entry);
    // A row's delete button: the account leaves the list and the profile
    // file, and its password the vault; its notification entry and the
    // last-account file stay.
    void DeleteUser(QVariantList& list, int row);
    // The remembered password of an account, when the vault has one: found
    // runs later on the UI thread, or never. The caller checks that what it
    // would fill still shows that account.
    void lookupPassword(const QVRememberedAccount& account,
                        std::function<void(const QString&)> found);

    // The signed-in account's notification entry written back into the
    // notification file (settings, alarm sound, password change).
    bool writeNotificationProfile(const QStringList& profile);
    // The stored notification entry of the last account (the one the login
    // screen names); empty when there is none.
    QStringList lastAccountNotificationProfile() const;
    // A notification entry's receive flag, as the settings' switch shows it:
    // on when the entry is whole and its flag reads true ("1").
    static bool receivesAlarms(const QStringList& profile);

    const QVariantMap& DicUserProfile() const { return dicUserProfile_; }
    const QVAccountPaths& paths() const { return paths_; }
    // Beside the account list while forgetting the passwords of the accounts
    // it does not name is owed; "" without an account list path.
    QString sweepMarkerPath() const;

    // Entry fields.
    static QString entryName(const QVariantList& entry);
    static bool entryRemember(const QVariantList& entry);
    static QDateTime entryDate(const QVariantList& entry);

private:
    QVariantList makeEntry(const QString& name, bool remember, const QDateTime& now) const;
    // Forgets every password of this data folder but those of the accounts
    // that remember theirs.
    void forgetUnrememberedPasswords();
    void forgetPasswordsBut(const QStringList& kept);

    QVAccountPaths paths_;
    QVPasswordVault& vault_;
    QVariantMap dicUserProfile_;
    // An owed sweep is asked for once a start, not at every load: a keyring
    // that is locked stays so for a while.
    bool owedSweepAsked_ = false;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
};

}  // namespace qv::app
