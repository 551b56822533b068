#include "app/shell/accounts/password_vault.h"

#include <atomic>

#include "app/platform/secret_store.h"

namespace qv::app {
namespace {

// The desktop keyring (the Secret Service); nothing is remembered without
// one.
class SecretServiceVault final : public QVPasswordVault {
public:
    bool store(const QString& account, const QString& password) override {
        return qv::plat::SecretStore::store(account, password);
    }
    std::optional<QString> lookup(const QString& account) override {
        return qv::plat::SecretStore::lookup(account);
    }
    void remove(const QString& account) override { qv::plat::SecretStore::remove(account); }
};

std::atomic<QVPasswordVault*> g_override{nullptr};

}  // namespace

QVPasswordVault& passwordVault() {
    if (QVPasswordVault* v = g_override.load()) return *v;
    static SecretServiceVault vault;
    return vault;
}

void setPasswordVault(QVPasswordVault* vault) {
    g_override.store(vault);
}

}  // namespace qv::app
