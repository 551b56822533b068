#pragma once
// Where remembered passwords live: never in the account files, which keep
// "" in the password slot. The application's vault is the desktop keyring;
// without a reachable one nothing is remembered.
//
// The keyring may take any time to answer, so every answer comes later, on
// the UI thread, and never from inside the call: nothing waits for it.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv::app {

class QVPasswordVault {
public:
    using Done = std::function<void(bool ok)>;
    using Found = std::function<void(std::optional<QString> password)>;

    virtual ~QVPasswordVault() = default;
    virtual void store(const QString& account, const QString& password, Done done = {}) = 0;
    virtual void lookup(const QString& account, Found found) = 0;
    // Forgets the password of every account of this application's data
    // folder that is not among accounts; done(true) once all of them are
    // gone, done(false) when some may remain. It is the only way a password
    // goes: a single removal cannot tell a locked keyring from one that had
    // nothing to remove.
    virtual void forgetAllBut(const QStringList& accounts, Done done = {}) = 0;
};

// The vault the application uses.
QVPasswordVault& passwordVault();
// Tests put their own in place; nullptr restores the application's.
void setPasswordVault(QVPasswordVault* vault);

}  // namespace qv::app
