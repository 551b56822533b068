#include "app/shell/accounts/QVAccountStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/platform/plist.h"
#include "app/platform/toast.h"

namespace qv::app {
namespace {

constexpr int kEntrySize = 6;
// Holds the token of the sweep owed, beside the account list.
constexpr const char* kSweepMarkerName = "keyringsweep.plist";
// [name, receive "1"/"0", sound, signed in "1"/"0"]
constexpr int kNotificationEntrySize = 4;

QVariantMap readMap(const QString& path, bool* ok = nullptr) {
    const std::optional<QVariant> v = plat::read_plist(path);
    const bool good = v && v->typeId() == QMetaType::QVariantMap;
    if (ok) *ok = good;
    return good ? v->toMap() : QVariantMap{};
}

// A dictionary file about to be written back: a damaged one is kept aside
// and what still reads of it is kept; ok when the file may be written.
QVariantMap readMapForRewrite(const QString& path, bool* ok, bool* damaged = nullptr) {
    const plat::PlistForRewrite read = plat::read_plist_for_rewrite(path, QMetaType::QVariantMap);
    if (damaged) *damaged = read.damaged;
    *ok = (read.value.has_value() || read.damaged) && read.may_write();
    return read.value ? read.value->toMap() : QVariantMap{};
}

QVariantList readList(const QString& path) {
    const std::optional<QVariant> v = plat::read_plist(path);
    return v && v->typeId() == QMetaType::QVariantList ? v->toList() : QVariantList{};
}

bool isEntry(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList && v.toList().size() == kEntrySize;
}

// Long enough to read the sentence.
constexpr std::chrono::milliseconds kNotRememberedToast{3000};

// The entry stored at stamp for name, with its remember choice cleared;
// nothing when the entry is another (a later login replaced it).
std::optional<QVariantList> withoutRemember(const QVariant& stored, const QString& name,
                                            const QDateTime& stamp) {
    if (!isEntry(stored)) return std::nullopt;
    QVariantList entry = stored.toList();
    if (QVAccountStore::entryName(entry) != name || QVAccountStore::entryDate(entry) != stamp)
        return std::nullopt;
    entry[2] = false;
    return entry;
}

// The keyring did not take a remembered password: the stored entries stop
// claiming it is remembered, the login screen is told, and the user hears
// it once a run.
void rememberFailed(const QVAccountPaths& paths, const QString& name, const QDateTime& stamp) {
    QVariantMap profile = readMap(paths.userProfileFilePath);
    if (auto entry = withoutRemember(profile.value(name), name, stamp)) {
        profile.insert(name, *entry);
        plat::write_plist(paths.userProfileFilePath, profile, true);
    }
    if (auto entry = withoutRemember(readList(paths.curUserFilePath), name, stamp))
        plat::write_plist(paths.curUserFilePath, *entry, true);
    emit QVRememberNotice::instance().notRemembered(name);
    static bool said = false;
    if (!std::exchange(said, true))
        plat::show_toast(QVRememberNotice::kText, nullptr, kNotRememberedToast);
}

}  // namespace

QVAccountStore::QVAccountStore(QVAccountPaths paths, QVPasswordVault& vault)
    : paths_(std::move(paths)), vault_(vault) {}

QString QVAccountStore::entryName(const QVariantList& entry) {
    return entry.isEmpty() ? QString() : entry[0].toString();
}

bool QVAccountStore::entryRemember(const QVariantList& entry) {
    return entry.size() > 2 && entry[2].toInt() != 0;
}

QDateTime QVAccountStore::entryDate(const QVariantList& entry) {
    return entry.size() > 4 ? entry[4].toDateTime() : QDateTime();
}

QVariantList QVAccountStore::makeEntry(const QString& name, bool remember,
                                       const QDateTime& now) const {
    // The local wall-clock time, written as if it were UTC, in the whole
    // seconds the file keeps: the entry in memory is the entry on disk.
    const QDateTime local = now.toLocalTime();
    const QTime t = local.time();
    const QDateTime stamp(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
    return {name, QString(), remember, QString(), stamp, QString()};
}

void QVAccountStore::StoreUserInfo(const QString& name, const QString& password, bool remember) {
    StoreUserInfo(name, password, remember, now_());
}

void QVAccountStore::StoreUserInfo(const QString& name, const QString& password, bool remember,
                                   const QDateTime& now) {
    const QVariantList entry = makeEntry(name, remember, now);
    dicUserProfile_.insert(name, entry);
    if (remember) {
        vault_.store(name, password, [paths = paths_, name, stamp = entryDate(entry)](bool stored) {
            if (!stored) rememberFailed(paths, name, stamp);
        });
    } else {
        forgetUnrememberedPasswords();
    }
    if (!paths_.userProfileFilePath.isEmpty())
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    plat::write_plist(paths_.curUserFilePath, entry, false);
}

QStringList QVAccountStore::storeNotificationInfo(const QString& name) {
    bool read = false;
    QVariantMap dict = readMapForRewrite(paths_.notificationFilePath, &read);
    QStringList entry{name, "1", kDefaultSound, "1"};
    const QStringList old = dict.value(name).toStringList();
    if (read && old.size() >= 3) entry = QStringList{name, old[1], old[2], "1"};
    if (read) {
        dict.insert(name, entry);
        plat::write_plist(paths_.notificationFilePath, dict, true);
    }
    return entry;
}

bool QVAccountStore::writeNotificationProfile(const QStringList& profile) {
    if (profile.size() != kNotificationEntrySize) return false;
    bool read = false;
    QVariantMap dict = readMapForRewrite(paths_.notificationFilePath, &read);
    if (!read) return false;
    dict.insert(profile[0], profile);
    return plat::write_plist(paths_.notificationFilePath, dict, true);
}

QStringList QVAccountStore::lastAccountNotificationProfile() const {
    const QString name = entryName(readList(paths_.curUserFilePath));
    if (name.isEmpty()) return {};
    const QStringList entry = readMap(paths_.notificationFilePath).value(name).toStringList();
    return entry.size() == kNotificationEntrySize ? entry : QStringList{};
}

bool QVAccountStore::receivesAlarms(const QStringList& profile) {
    return profile.size() == kNotificationEntrySize && QVariant(profile[1]).toBool();
}

QVariantList QVAccountStore::GetLocalUserListInfo() {
    bool damaged = false;
    // A missing list (deleted, or never written here while an earlier set-up
    // left passwords in the keyring) names no account: like a damaged one,
    // it takes the passwords of the accounts it does not name with it.
    const bool missing =
        !paths_.userProfileFilePath.isEmpty() && !QFile::exists(paths_.userProfileFilePath);
    if (!missing) {
        bool writable = false;
        dicUserProfile_ = readMapForRewrite(paths_.userProfileFilePath, &writable, &damaged);
        // A damaged file was kept aside: the accounts that still read are
        // written back at once.
        if (damaged && writable)
            plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    } else {
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    }
    if (!QFile::exists(paths_.notificationFilePath))
        plat::write_plist(paths_.notificationFilePath, QVariantMap{}, true);

    QVariantList list;
    for (const QVariant& v : std::as_const(dicUserProfile_))
        if (isEntry(v)) list.append(v);
    std::stable_sort(list.begin(), list.end(), [](const QVariant& a, const QVariant& b) {
        return entryDate(a.toList()) > entryDate(b.toList());
    });

    const bool evicted = list.size() > kMaxAccounts;
    if (evicted) {
        while (list.size() > kMaxAccounts) {
            const QString oldest = entryName(list.takeLast().toList());
            dicUserProfile_.remove(oldest);
        }
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    }
    // The accounts evicted, or lost with a damaged or missing file, take
    // their passwords with them (the vault does it off the UI thread;
    // nothing waits for it), and so do those of a start whose vault did not
    // finish the job.
    const bool owed = !std::exchange(owedSweepAsked_, true) && QFile::exists(sweepMarkerPath());
    if (evicted || damaged || missing || owed) forgetUnrememberedPasswords();
    return list;
}

QString QVAccountStore::sweepMarkerPath() const {
    if (paths_.userProfileFilePath.isEmpty()) return {};
    return QFileInfo(paths_.userProfileFilePath).dir().filePath(kSweepMarkerName);
}

void QVAccountStore::forgetUnrememberedPasswords() {
    // One way for every password that must go (an account that no longer
    // remembers it, a deleted or evicted account, one a lost list no longer
    // names): a keyring that is locked answers a plain removal as if there
    // were nothing to remove, while the sweep tells, and stays owed.
    QStringList kept;
    for (const QVariant& v : std::as_const(dicUserProfile_))
        if (isEntry(v) && entryRemember(v.toList())) kept << entryName(v.toList());
    forgetPasswordsBut(kept);
}

void QVAccountStore::forgetPasswordsBut(const QStringList& kept) {
    // The marker is written before the vault is asked and goes only when the
    // vault says every other password is gone: a keyring that is locked,
    // slower than its limit, or still busy when the application quits leaves
    // it for the next start. Each sweep has its own token, so a sweep that
    // ends after a newer one was asked for leaves that one owed.
    const QString marker = sweepMarkerPath();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!marker.isEmpty()) plat::write_plist(marker, token, true);
    vault_.forgetAllBut(kept, [marker, token](bool done) {
        if (!done || marker.isEmpty()) return;
        const std::optional<QVariant> owed = plat::read_plist(marker);
        if (owed && owed->toString() == token) QFile::remove(marker);
    });
}

QVRememberedAccount QVAccountStore::remenberLoginAccount() {
    QVRememberedAccount account;
    const QVariantList entry = readList(paths_.curUserFilePath);
    if (entry.size() < 3) return account;
    account.name = entry[0].toString();
    account.remember = entryRemember(entry);
    return account;
}

QVRememberedAccount QVAccountStore::pickAccount(const QVariantList& entry) {
    QVRememberedAccount account;
    account.name = entryName(entry);
    account.remember = entryRemember(entry);
    QFile::remove(paths_.curUserFilePath);
    plat::write_plist(paths_.curUserFilePath, entry, true);
    return account;
}

void QVAccountStore::DeleteUser(QVariantList& list, int row) {
    if (list.isEmpty() || row < 0 || row >= list.size()) return;
    const QString name = entryName(list[row].toList());
    dicUserProfile_.remove(name);
    if (!paths_.userProfileFilePath.isEmpty())
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    list.removeAt(row);
    // The password goes with its account, even when the last-account file
    // still names it.
    forgetUnrememberedPasswords();
}

void QVAccountStore::lookupPassword(const QVRememberedAccount& account,
                                    std::function<void(const QString&)> found) {
    if (!account.remember || account.name.isEmpty()) return;
    vault_.lookup(account.name, [found = std::move(found)](std::optional<QString> password) {
        if (password) found(*password);
    });
}

QVRememberNotice& QVRememberNotice::instance() {
    static QVRememberNotice notice;
    return notice;
}

}  // namespace qv::app
