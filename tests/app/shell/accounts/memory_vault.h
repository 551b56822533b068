#pragma once
// A password vault in memory for tests, installed for its lifetime.
#include <QMap>

#include "app/shell/accounts/password_vault.h"

namespace qv::app::test {

class MemoryVault final : public QVPasswordVault {
public:
    MemoryVault() { setPasswordVault(this); }
    ~MemoryVault() override { setPasswordVault(nullptr); }
    bool store(const QString& a, const QString& p) override {
        secrets.insert(a, p);
        return true;
    }
    std::optional<QString> lookup(const QString& a) override {
        if (!secrets.contains(a)) return std::nullopt;
        return secrets.value(a);
    }
    void remove(const QString& a) override { secrets.remove(a); }
    QMap<QString, QString> secrets;
};

}  // namespace qv::app::test
