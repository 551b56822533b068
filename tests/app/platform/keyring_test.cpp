// Passwords go to the keyring and come back; without a session bus nothing is
// stored and nothing is found, at once.

#include <gtest/gtest.h>

#include "app/platform/secret_store.h"

namespace {

using qv::plat::SecretStore;

TEST(Keyring, StoresLooksUpReplacesAndRemoves) {
    ASSERT_TRUE(SecretStore::available()) << "the wrapper gives every run a session bus";
    ASSERT_TRUE(SecretStore::store("alice", "s3cret 密码"));
    EXPECT_EQ(SecretStore::lookup("alice"), QString("s3cret 密码"));
    EXPECT_FALSE(SecretStore::lookup("bob").has_value());
    ASSERT_TRUE(SecretStore::store("alice", "new"));
    EXPECT_EQ(SecretStore::lookup("alice"), QString("new"));
    EXPECT_TRUE(SecretStore::remove("alice"));
    EXPECT_FALSE(SecretStore::lookup("alice").has_value());
}

TEST(Keyring, WithoutASessionBusNothingIsRemembered) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretStore::available());
    EXPECT_FALSE(SecretStore::store("carol", "x"));
    EXPECT_FALSE(SecretStore::lookup("carol").has_value());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

}  // namespace
