// The three stored account files (the last account, the accounts and the
// notification profiles) as the login screen and the settings read and
// rewrite them: one of them damaged any way, the other two as the
// application writes them. Every call of the store runs without harm, the
// list never holds more than three accounts, and a notification entry has
// its four fields.
//
// Input: one byte choosing the file (0 last account, 1 accounts,
// 2 notification profiles, by its value modulo 3), then that file's bytes.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "app/platform/plist.h"
#include "app/platform/toast.h"
#include "app/shell/accounts/QVAccountStore.h"

namespace {

// Memory-backed when there is such a folder: the writers sync each file to
// disk, which on a real disk makes every input wait.
QString scratch_base() {
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath();
}

// Remembers in memory, and answers later as the keyring does: here never,
// since no event loop runs (a keyring that takes its time).
class Vault final : public qv::app::QVPasswordVault {
public:
    void store(const QString& account, const QString& password, Done) override {
        kept_[account] = password;
    }
    void lookup(const QString&, Found) override {}
    void forgetAllBut(const QStringList& accounts, Done) override {
        std::erase_if(kept_, [&](const auto& e) { return !accounts.contains(e.first); });
    }

private:
    std::map<QString, QString> kept_;
};

// An account entry as the store writes it.
QVariantList entry(const QString& name, bool remember, int minute) {
    return {name,
            QString(),
            remember,
            QString(),
            QDateTime(QDate(2015, 8, 20), QTime(12, minute), Qt::UTC),
            QString()};
}

// The three files, written by the application's writer, after "alice" and
// then "bob" signed in, bob remembering his password.
QByteArray cur_file() {
    return qv::plat::plist_bytes(entry(QStringLiteral("bob"), true, 31));
}
QByteArray profile_file() {
    return qv::plat::plist_bytes(
        QVariantMap{{QStringLiteral("alice"), entry(QStringLiteral("alice"), false, 30)},
                    {QStringLiteral("bob"), entry(QStringLiteral("bob"), true, 31)}});
}
QByteArray notification_file() {
    return qv::plat::plist_bytes(
        QVariantMap{{QStringLiteral("bob"), QStringList{"bob", "1", "defaultSound", "1"}}});
}

// One folder per process for the three files, removed at exit.
const QString& folder() {
    static QTemporaryDir dir(scratch_base() + QStringLiteral("/fuzz_account_files.XXXXXX"));
    static const QString path = dir.path();
    return path;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes);
}

}  // namespace

// The store tells the user in a toast when the keyring refuses a password;
// there is no window here.
namespace qv::plat {
void show_toast(const QString&, QWidget*, std::chrono::milliseconds) {}
}  // namespace qv::plat

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const qv::app::QVAccountPaths paths{folder() + "/curuserfile.plist",
                                        folder() + "/userprofile.plist",
                                        folder() + "/notificationfile.plist"};
    QByteArray files[3] = {cur_file(), profile_file(), notification_file()};
    files[data[0] % 3] =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    put(paths.curUserFilePath, files[0]);
    put(paths.userProfileFilePath, files[1]);
    put(paths.notificationFilePath, files[2]);

    Vault vault;
    qv::app::QVAccountStore store(paths, vault);
    store.setClock([] { return QDateTime(QDate(2015, 8, 21), QTime(9, 0), Qt::UTC); });
    // The login screen appears: the last account and the list.
    store.remenberLoginAccount();
    QVariantList list = store.GetLocalUserListInfo();
    if (list.size() > qv::app::QVAccountStore::kMaxAccounts) std::abort();
    // A row picked, then deleted.
    if (!list.isEmpty()) {
        store.pickAccount(list.front().toList());
        store.DeleteUser(list, 0);
    }
    // A login stores the account and its notification entry.
    store.StoreUserInfo(QStringLiteral("carol"), QStringLiteral("secret"), true);
    const QStringList entry = store.storeNotificationInfo(QStringLiteral("carol"));
    if (entry.size() != 4) std::abort();
    store.writeNotificationProfile(entry);
    if (store.GetLocalUserListInfo().size() > qv::app::QVAccountStore::kMaxAccounts) std::abort();
    return 0;
}
