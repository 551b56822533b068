#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/platform/plist.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "tests/app/shell/accounts/memory_vault.h"

namespace qv::app {
namespace {

struct AccountBench {
    QTemporaryDir dir;
    test::MemoryVault vault;
    QVAccountPaths paths{dir.filePath("curuserfile.plist"), dir.filePath("userprofile.plist"),
                         dir.filePath("notificationfile.plist")};
    QVAccountStore store{paths, vault};
    QDateTime clock{QDate(2026, 5, 1), QTime(9, 0), Qt::UTC};

    void login(const QString& name, const QString& pwd, bool remember) {
        store.GetLocalUserListInfo();  // the login screen loads before each login
        clock = clock.addSecs(60);
        store.StoreUserInfo(name, pwd, remember, clock);
        store.storeNotificationInfo(name);
    }
    QVariant file(const QString& path) { return plat::read_plist(path).value_or(QVariant()); }
    // The password the vault gives for account: the answer comes through the
    // event loop, never from inside the call.
    std::optional<QString> password(const QVRememberedAccount& account) {
        std::optional<QString> got;
        store.lookupPassword(account, [&](const QString& p) { got = p; });
        EXPECT_FALSE(got.has_value());
        QCoreApplication::processEvents();
        return got;
    }
    QStringList names(const QVariantList& list) {
        QStringList out;
        for (const QVariant& e : list) out << QVAccountStore::entryName(e.toList());
        return out;
    }
};

TEST(AccountStore, FourLoginsKeepThreeNewestFirstInListAndFile) {
    AccountBench b;
    for (const char* n : {"a1", "a2", "a3", "a4"}) b.login(n, "pw", true);
    const QVariantList list = b.store.GetLocalUserListInfo();
    EXPECT_EQ(b.names(list), (QStringList{"a4", "a3", "a2"}));
    const QVariantMap onDisk = b.file(b.paths.userProfileFilePath).toMap();
    EXPECT_EQ(onDisk.keys(), (QStringList{"a2", "a3", "a4"}));
    EXPECT_FALSE(b.vault.secrets.contains("a1"));

    // Logging in again with a stored account moves it to the top.
    b.login("a2", "pw", true);
    EXPECT_EQ(b.names(b.store.GetLocalUserListInfo()), (QStringList{"a2", "a4", "a3"}));
}

TEST(AccountStore, PasswordsNeverReachTheFiles) {
    AccountBench b;
    b.login("alice", "s3cret", true);
    for (const QString& path : {b.paths.curUserFilePath, b.paths.userProfileFilePath}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_FALSE(f.readAll().contains("s3cret")) << path.toStdString();
    }
    const QVariantList cur = b.file(b.paths.curUserFilePath).toList();
    ASSERT_EQ(cur.size(), 6);
    EXPECT_EQ(cur[1].toString(), "");
    EXPECT_EQ(cur[2].typeId(), QMetaType::Bool);
    EXPECT_TRUE(cur[2].toBool());
    // The date is the local wall clock written as UTC.
    const QDateTime local = b.clock.toLocalTime();
    EXPECT_EQ(cur[4].toDateTime(), QDateTime(local.date(), local.time(), Qt::UTC));
    EXPECT_EQ(b.vault.secrets.value("alice"), "s3cret");

    const QVRememberedAccount filled = b.store.remenberLoginAccount();
    EXPECT_EQ(filled.name, "alice");
    EXPECT_EQ(filled.password, "");  // it comes from the vault, later
    EXPECT_EQ(b.password(filled), "s3cret");
    EXPECT_TRUE(filled.remember);
}

TEST(AccountStore, RememberOffStoresNothingAndPicksAnEmptyPassword) {
    AccountBench b;
    b.login("bob", "first", true);
    b.login("bob", "second", false);
    EXPECT_FALSE(b.vault.secrets.contains("bob"));
    const QVariantList entry = b.file(b.paths.userProfileFilePath).toMap().value("bob").toList();
    EXPECT_EQ(entry[1].toString(), "");
    EXPECT_FALSE(entry[2].toBool());
    EXPECT_FALSE(b.file(b.paths.curUserFilePath).toList()[2].toBool());

    const QVariantList list = b.store.GetLocalUserListInfo();
    const QVRememberedAccount picked = b.store.pickAccount(list[0].toList());
    EXPECT_EQ(picked.password, "");
    EXPECT_FALSE(picked.remember);
    EXPECT_EQ(b.file(b.paths.curUserFilePath).toList(), list[0].toList());
}

TEST(AccountStore, DeleteSecondRowOfThree) {
    AccountBench b;
    for (const char* n : {"a1", "a2", "a3"}) b.login(n, "pw", true);
    QVariantList list = b.store.GetLocalUserListInfo();
    b.store.DeleteUser(list, 1);  // a2
    EXPECT_EQ(b.names(list), (QStringList{"a3", "a1"}));
    EXPECT_EQ(b.file(b.paths.userProfileFilePath).toMap().keys(), (QStringList{"a1", "a3"}));
    // Its notification entry stays; the last account (a3) is untouched.
    EXPECT_TRUE(b.file(b.paths.notificationFilePath).toMap().contains("a2"));
    EXPECT_EQ(b.store.remenberLoginAccount().name, "a3");
    EXPECT_EQ(b.names(b.store.GetLocalUserListInfo()), (QStringList{"a3", "a1"}));

    QVariantList empty;
    b.store.DeleteUser(empty, 0);  // nothing happens
    b.store.DeleteUser(list, 7);
    EXPECT_EQ(list.size(), 2);
}

TEST(AccountStore, NotificationEntryKeepsReceiveFlagAndSound) {
    AccountBench b;
    b.store.GetLocalUserListInfo();  // creates the empty notification file
    EXPECT_EQ(b.store.storeNotificationInfo("carol"),
              (QStringList{"carol", "1", "defaultSound", "1"}));
    ASSERT_TRUE(b.store.writeNotificationProfile({"carol", "0", "bell", "0"}));
    EXPECT_EQ(b.store.storeNotificationInfo("carol"), (QStringList{"carol", "0", "bell", "1"}));
    EXPECT_EQ(b.file(b.paths.notificationFilePath).toMap().value("carol").toStringList(),
              (QStringList{"carol", "0", "bell", "1"}));

    // Without a readable file the entry is made but not written.
    QFile::remove(b.paths.notificationFilePath);
    EXPECT_EQ(b.store.storeNotificationInfo("dan"), (QStringList{"dan", "1", "defaultSound", "1"}));
    EXPECT_FALSE(QFile::exists(b.paths.notificationFilePath));
}

TEST(AccountStore, AnAccountThatGoesTakesItsPassword) {
    AccountBench b;
    for (const char* n : {"a1", "a2", "a3"}) b.login(n, "pw", true);
    // Deleted, even while the last-account file still names it.
    QVariantList list = b.store.GetLocalUserListInfo();
    ASSERT_EQ(b.names(list).first(), "a3");
    b.store.DeleteUser(list, 0);
    EXPECT_FALSE(b.vault.secrets.contains("a3"));
    EXPECT_EQ(b.store.remenberLoginAccount().name, "a3");

    // Dropped from the three kept, even when it was the account last picked.
    list = b.store.GetLocalUserListInfo();
    b.store.pickAccount(list.last().toList());  // a1
    b.login("a4", "pw", true);
    b.login("a5", "pw", true);
    EXPECT_EQ(b.names(b.store.GetLocalUserListInfo()), (QStringList{"a5", "a4", "a2"}));
    EXPECT_EQ(b.vault.secrets.keys(), (QStringList{"a2", "a4", "a5"}));
}

TEST(AccountStore, ADamagedProfileKeepsWhatReadsAndForgetsThePasswordsOfTheRest) {
    AccountBench b;
    for (const char* n : {"a1", "a2", "a3"}) b.login(n, "pw", true);
    // A crash cut the file inside the last account's entry.
    QFile f(b.paths.userProfileFilePath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    const QByteArray cut = whole.left(whole.lastIndexOf("<key>a3</key>") + 30);
    ASSERT_TRUE(f.resize(cut.size()));
    f.close();

    EXPECT_EQ(b.names(b.store.GetLocalUserListInfo()), (QStringList{"a2", "a1"}));
    EXPECT_EQ(b.file(b.paths.userProfileFilePath).toMap().keys(), (QStringList{"a1", "a2"}));
    EXPECT_EQ(b.vault.secrets.keys(), (QStringList{"a1", "a2"}));
    const QStringList kept = QDir(b.dir.path()).entryList({"userprofile.plist.damaged-*"});
    ASSERT_EQ(kept.size(), 1);
    QFile copy(b.dir.filePath(kept[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), cut);

    // A damaged notification file keeps its readable entries too when the
    // signed-in account's entry is written.
    ASSERT_TRUE(b.store.writeNotificationProfile({"a1", "0", "bell", "0"}));
    QFile n(b.paths.notificationFilePath);
    ASSERT_TRUE(n.open(QIODevice::ReadWrite));
    const QByteArray notes = n.readAll();
    ASSERT_TRUE(n.resize(notes.lastIndexOf("<key>a3</key>") + 20));
    n.close();
    EXPECT_EQ(b.store.storeNotificationInfo("a2"), (QStringList{"a2", "1", "defaultSound", "1"}));
    const QVariantMap now = b.file(b.paths.notificationFilePath).toMap();
    EXPECT_EQ(now.value("a1").toStringList(), (QStringList{"a1", "0", "bell", "0"}));
    EXPECT_TRUE(now.contains("a2"));
}

TEST(AccountStore, APasswordTheVaultDoesNotTakeIsNotClaimedAsRemembered) {
    AccountBench b;
    b.vault.reachable = false;
    QSignalSpy notice(&QVRememberNotice::instance(), &QVRememberNotice::notRemembered);
    b.login("alice", "pw", true);
    // The login did not wait for the vault's answer.
    EXPECT_TRUE(b.file(b.paths.curUserFilePath).toList()[2].toBool());
    EXPECT_EQ(notice.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.file(b.paths.curUserFilePath).toList()[2].toBool());
    EXPECT_FALSE(b.file(b.paths.userProfileFilePath).toMap().value("alice").toList()[2].toBool());
    ASSERT_EQ(notice.count(), 1);
    EXPECT_EQ(notice.at(0).at(0).toString(), "alice");
    EXPECT_FALSE(b.store.remenberLoginAccount().remember);

    // A late answer about an earlier login leaves a newer entry alone.
    b.vault.silent = true;
    b.login("alice", "pw", true);
    b.vault.silent = false;
    b.vault.reachable = true;
    b.login("alice", "pw2", true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.file(b.paths.curUserFilePath).toList()[2].toBool());
    EXPECT_EQ(b.vault.secrets.value("alice"), "pw2");
}

// A start that finds the account list missing forgets the passwords it does
// not name. When the vault cannot do it then (a locked keyring, one slower
// than its limit, the application quitting before the answer), the next
// start does, keeping the accounts its list names by then; and once done it
// is not asked again.
TEST(AccountStore, PasswordsAFailedSweepLeftAreForgottenAtTheNextStart) {
    const struct {
        const char* what;
        bool reachable, silent;
    } cases[] = {{"the vault failed", false, false}, {"the vault never answered", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccountBench b;
        b.vault.secrets.insert("left-over", "x");
        b.vault.reachable = c.reachable;
        b.vault.silent = c.silent;
        EXPECT_TRUE(b.store.GetLocalUserListInfo().isEmpty());
        QCoreApplication::processEvents();
        ASSERT_TRUE(b.vault.secrets.contains("left-over"));
        // The keyring answers again (unlocked); a login in the same run.
        b.vault.reachable = true;
        b.vault.silent = false;
        b.login("alice", "pw", true);
        QCoreApplication::processEvents();
        EXPECT_EQ(b.vault.sweeps, 1) << "asked again in the same start";

        QVAccountStore next(b.paths, b.vault);
        EXPECT_EQ(b.names(next.GetLocalUserListInfo()), QStringList{"alice"});
        QCoreApplication::processEvents();
        EXPECT_EQ(b.vault.secrets.keys(), QStringList{"alice"});

        QVAccountStore after(b.paths, b.vault);
        after.GetLocalUserListInfo();
        QCoreApplication::processEvents();
        EXPECT_EQ(b.vault.sweeps, 2);
    }
}

}  // namespace
}  // namespace qv::app
