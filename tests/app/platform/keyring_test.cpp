// Passwords go to the keyring and come back, answered later on the UI
// thread; without a session bus nothing is stored and nothing is found.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "app/platform/secret_store.h"
#include "tests/app/support/keyring_lock.h"

namespace {

using qv::plat::SecretStore;

// A keyring on the test's own bus answers in well under this; a loaded
// machine gets a wide margin.
constexpr int kAnswerWaitMs = 60000;

// Callbacks arrive through the event loop, so this spins it in 20 ms slices with 5 ms sleeps until
// slot is filled or 60 s pass. On a timeout it records a failure and returns T{}: false for bool,
// or an empty optional.
template <class T>
T answer(std::optional<T>& slot) {
    QDeadlineTimer deadline(kAnswerWaitMs);
    while (!slot && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_TRUE(slot.has_value()) << "no answer";
    return slot.value_or(T{});
}

bool store(SecretStore& s, const QString& account, const QString& password) {
    std::optional<bool> ok;
    s.store(account, password, [&](bool r) { ok = r; });
    // The store must not answer inside the call; the answer comes only later, through the event
    // loop.
    EXPECT_FALSE(ok.has_value()) << "answered inside the call";
    return answer(ok);
}

std::optional<QString> lookup(SecretStore& s, const QString& account) {
    // The outer optional marks that an answer came; the inner one marks whether a password was
    // found.
    std::optional<std::optional<QString>> found;
    s.lookup(account, [&](std::optional<QString> p) { found = p; });
    return answer(found);
}

bool remove(SecretStore& s, const QString& account) {
    std::optional<bool> ok;
    s.remove(account, [&](bool r) { ok = r; });
    return answer(ok);
}

bool forgetAllBut(SecretStore& s, const QStringList& keep) {
    std::optional<bool> ok;
    s.forgetAllBut(keep, [&](bool r) { ok = r; });
    return answer(ok);
}

TEST(Keyring, StoresLooksUpReplacesAndRemoves) {
    ASSERT_TRUE(SecretStore::available()) << "the wrapper gives every run a session bus";
    SecretStore& s = SecretStore::shared();
    // A password with a space and non-ASCII text comes back exactly as it was stored.
    ASSERT_TRUE(store(s, "alice", "s3cret 密码"));
    EXPECT_EQ(lookup(s, "alice"), QString("s3cret 密码"));
    EXPECT_FALSE(lookup(s, "bob").has_value());
    // A second store under the same account replaces the password instead of adding one.
    ASSERT_TRUE(store(s, "alice", "new"));
    EXPECT_EQ(lookup(s, "alice"), QString("new"));
    EXPECT_TRUE(remove(s, "alice"));
    EXPECT_FALSE(lookup(s, "alice").has_value());
    EXPECT_TRUE(remove(s, "alice"));  // none left: still fine
}

TEST(Keyring, RequestsRunInTheOrderGiven) {
    SecretStore& s = SecretStore::shared();
    std::optional<std::optional<QString>> found;
    // No callbacks are given here. The lookup after both stores sees "two", which holds only when
    // the requests run in the order they were given.
    s.store("dora", "one");
    s.store("dora", "two");
    s.lookup("dora", [&](std::optional<QString> p) { found = p; });
    EXPECT_EQ(answer(found), QString("two"));
    remove(s, "dora");
}

// Runs f as a second set-up of the application would: with a data folder of
// its own, on the same keyring.
template <class F>
void asOtherSetUp(F f) {
    // The data folder is what separates one set-up's entries from another's on the same keyring;
    // the old value is put back once f returns.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home + "/elsewhere");
    f();
    qputenv("XDG_DATA_HOME", home);
}

TEST(Keyring, ForgettingTheOthersKeepsTheNamedAndAnotherFoldersAccounts) {
    SecretStore& s = SecretStore::shared();
    ASSERT_TRUE(store(s, "keep", "1"));
    ASSERT_TRUE(store(s, "gone", "2"));
    asOtherSetUp([&] { ASSERT_TRUE(store(s, "other", "3")); });

    // Only this set-up's entries outside the list go: "gone" is removed, "keep" stays, and the
    // other folder's "other" is left untouched.
    ASSERT_TRUE(forgetAllBut(s, {"keep"}));
    EXPECT_EQ(lookup(s, "keep"), QString("1"));
    EXPECT_FALSE(lookup(s, "gone").has_value());
    asOtherSetUp([&] {
        EXPECT_EQ(lookup(s, "other"), QString("3"));
        remove(s, "other");
    });
    remove(s, "keep");
}

TEST(Keyring, AnotherSetUpsPasswordUnderTheSameNameIsNeitherFoundNorChanged) {
    SecretStore& s = SecretStore::shared();
    asOtherSetUp([&] { ASSERT_TRUE(store(s, "erin", "trial")); });
    // The same account name under another folder is a separate entry: it is neither found here nor
    // overwritten by the store below.
    EXPECT_FALSE(lookup(s, "erin").has_value());
    ASSERT_TRUE(store(s, "erin", "real"));
    EXPECT_EQ(lookup(s, "erin"), QString("real"));
    asOtherSetUp([&] { EXPECT_EQ(lookup(s, "erin"), QString("trial")); });
    EXPECT_TRUE(remove(s, "erin"));
    // An empty keep list clears this set-up's entries only; the other folder's "trial" survives.
    ASSERT_TRUE(forgetAllBut(s, {}));
    asOtherSetUp([&] {
        EXPECT_EQ(lookup(s, "erin"), QString("trial"));
        remove(s, "erin");
    });
}

TEST(Keyring, ASweepALockedKeyringStopsSaysSoAndSucceedsOnceUnlocked) {
    SecretStore& s = SecretStore::shared();
    ASSERT_TRUE(store(s, "orphan", "x"));
    // A locked keyring lists its items but removes none of them.
    ASSERT_TRUE(qv::test::lock_keyring());
    // The sweep reports failure on a locked keyring, and the item survives it until the keyring is
    // unlocked.
    EXPECT_FALSE(forgetAllBut(s, {}));
    ASSERT_TRUE(qv::test::unlock_keyring());
    EXPECT_EQ(lookup(s, "orphan"), QString("x"));
    EXPECT_TRUE(forgetAllBut(s, {}));
    EXPECT_FALSE(lookup(s, "orphan").has_value());
}

TEST(Keyring, WithoutASessionBusNothingIsRemembered) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no bus address, available() is false and a fresh SecretStore answers false and not
    // found. The address is put back at the end.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretStore::available());
    SecretStore s;
    EXPECT_FALSE(store(s, "carol", "x"));
    EXPECT_FALSE(lookup(s, "carol").has_value());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

}  // namespace
