/*
 * Chooses the password vault the application uses: the desktop keyring through the shared
 * plat::SecretStore, unless a test has put another in place. SecretServiceVault passes each call
 * on with its callback unchanged.
 */
#include "app/shell/accounts/password_vault.h"

#include <atomic>

#include "app/platform/secret_store.h"

namespace qv::app {
namespace {

// The desktop keyring (the Secret Service), on its own thread.
class SecretServiceVault final : public QVPasswordVault {
public:
    void store(const QString& account, const QString& password, Done done) override {
        plat::SecretStore::shared().store(account, password, std::move(done));
    }
    void lookup(const QString& account, Found found) override {
        plat::SecretStore::shared().lookup(account, std::move(found));
    }
    void forgetAllBut(const QStringList& accounts, Done done) override {
        plat::SecretStore::shared().forgetAllBut(accounts, std::move(done));
    }
};

std::atomic<QVPasswordVault*> g_override{nullptr};

}  // namespace

QVPasswordVault& passwordVault() {
    // An installed vault wins on every call; the keyring vault is built on first need and then
    // kept.
    if (QVPasswordVault* v = g_override.load()) return *v;
    static SecretServiceVault vault;
    return vault;
}

void setPasswordVault(QVPasswordVault* vault) {
    g_override.store(vault);
}

}  // namespace qv::app
