#pragma once
// A password vault in memory for tests, installed for its lifetime. Like the
// keyring it answers later, on the UI thread; it can be made unreachable
// (every store fails) or silent (it never answers).
#include <QMap>

#include "app/platform/ui_thread.h"
#include "app/shell/accounts/password_vault.h"

namespace qv::app::test {

class MemoryVault final : public QVPasswordVault {
public:
    MemoryVault() { setPasswordVault(this); }
    ~MemoryVault() override { setPasswordVault(nullptr); }
    void store(const QString& a, const QString& p, Done done) override {
        ++stores;
        if (silent) return;
        if (reachable) secrets.insert(a, p);
        if (done) plat::post([done, ok = reachable] { done(ok); });
    }
    void lookup(const QString& a, Found found) override {
        if (silent) return;
        std::optional<QString> p;
        if (reachable && secrets.contains(a)) p = secrets.value(a);
        plat::post([found, p] { found(p); });
    }
    void forgetAllBut(const QStringList& accounts, Done done) override {
        ++sweeps;
        if (silent) return;
        if (reachable)
            for (const QString& a : secrets.keys())
                if (!accounts.contains(a)) secrets.remove(a);
        if (done) plat::post([done, ok = reachable] { done(ok); });
    }
    QMap<QString, QString> secrets;
    bool reachable = true;
    bool silent = false;
    int stores = 0;
    int sweeps = 0;
};

}  // namespace qv::app::test
