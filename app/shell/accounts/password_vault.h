#pragma once
// Where remembered passwords live: never in the account files, which keep
// "" in the password slot. The application's vault is the Secret Service;
// without a reachable keyring nothing is remembered.
#include <QString>
#include <optional>

namespace qv::app {

class QVPasswordVault {
public:
    virtual ~QVPasswordVault() = default;
    virtual bool store(const QString& account, const QString& password) = 0;
    virtual std::optional<QString> lookup(const QString& account) = 0;
    virtual void remove(const QString& account) = 0;
};

// The vault the application uses.
QVPasswordVault& passwordVault();
// Tests put their own in place; nullptr restores the application's.
void setPasswordVault(QVPasswordVault* vault);

}  // namespace qv::app
