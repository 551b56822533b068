#include "app/shell/accounts/QVAccountStore.h"

#include <QFile>
#include <algorithm>

#include "app/platform/plist.h"

namespace qv::app {
namespace {

constexpr int kEntrySize = 6;

QVariantMap readMap(const QString& path, bool* ok = nullptr) {
    const std::optional<QVariant> v = plat::read_plist(path);
    const bool good = v && v->typeId() == QMetaType::QVariantMap;
    if (ok) *ok = good;
    return good ? v->toMap() : QVariantMap{};
}

QVariantList readList(const QString& path) {
    const std::optional<QVariant> v = plat::read_plist(path);
    return v && v->typeId() == QMetaType::QVariantList ? v->toList() : QVariantList{};
}

bool isEntry(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList && v.toList().size() == kEntrySize;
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
    // The local wall-clock time, written as if it were UTC.
    const QDateTime local = now.toLocalTime();
    const QDateTime stamp(local.date(), local.time(), Qt::UTC);
    return {name, QString(), remember, QString(), stamp, QString()};
}

void QVAccountStore::StoreUserInfo(const QString& name, const QString& password, bool remember) {
    StoreUserInfo(name, password, remember, now_());
}

void QVAccountStore::StoreUserInfo(const QString& name, const QString& password, bool remember,
                                   const QDateTime& now) {
    if (remember)
        vault_.store(name, password);
    else
        vault_.remove(name);
    const QVariantList entry = makeEntry(name, remember, now);
    dicUserProfile_.insert(name, entry);
    if (!paths_.userProfileFilePath.isEmpty())
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    plat::write_plist(paths_.curUserFilePath, entry, false);
}

QStringList QVAccountStore::storeNotificationInfo(const QString& name) {
    bool read = false;
    QVariantMap dict = readMap(paths_.notificationFilePath, &read);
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
    if (profile.size() != 4) return false;
    bool read = false;
    QVariantMap dict = readMap(paths_.notificationFilePath, &read);
    if (!read) return false;
    dict.insert(profile[0], profile);
    return plat::write_plist(paths_.notificationFilePath, dict, true);
}

QVariantList QVAccountStore::GetLocalUserListInfo() {
    if (QFile::exists(paths_.userProfileFilePath))
        dicUserProfile_ = readMap(paths_.userProfileFilePath);
    else
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    if (!QFile::exists(paths_.notificationFilePath))
        plat::write_plist(paths_.notificationFilePath, QVariantMap{}, true);

    QVariantList list;
    for (const QVariant& v : std::as_const(dicUserProfile_))
        if (isEntry(v)) list.append(v);
    std::stable_sort(list.begin(), list.end(), [](const QVariant& a, const QVariant& b) {
        return entryDate(a.toList()) > entryDate(b.toList());
    });

    if (list.size() > kMaxAccounts) {
        const QString current = entryName(readList(paths_.curUserFilePath));
        while (list.size() > kMaxAccounts) {
            const QString oldest = entryName(list.takeLast().toList());
            dicUserProfile_.remove(oldest);
            if (oldest != current) vault_.remove(oldest);
        }
        plat::write_plist(paths_.userProfileFilePath, dicUserProfile_, true);
    }
    return list;
}

QString QVAccountStore::rememberedPassword(const QString& name, bool remember) {
    if (!remember) return {};
    return vault_.lookup(name).value_or(QString());
}

QVRememberedAccount QVAccountStore::remenberLoginAccount() {
    QVRememberedAccount account;
    const QVariantList entry = readList(paths_.curUserFilePath);
    if (entry.size() < 3) return account;
    account.name = entry[0].toString();
    account.remember = entryRemember(entry);
    account.password = rememberedPassword(account.name, account.remember);
    return account;
}

QVRememberedAccount QVAccountStore::pickAccount(const QVariantList& entry) {
    QVRememberedAccount account;
    account.name = entryName(entry);
    account.remember = entryRemember(entry);
    account.password = rememberedPassword(account.name, account.remember);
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
    // The last-account file keeps naming a deleted account; its remembered
    // password stays with it until another login replaces it.
    if (name != entryName(readList(paths_.curUserFilePath))) vault_.remove(name);
}

}  // namespace qv::app
