#pragma once
// Stored accounts' passwords in the Secret Service (the desktop keyring),
// never in a file: the account files keep "" in the password slot. Without a
// reachable keyring (no session bus) nothing is stored and nothing found, at
// once, so the application simply does not remember passwords.

#include <QString>
#include <optional>

namespace qv::plat {

class SecretStore {
public:
    static bool available();
    static bool store(const QString& user, const QString& password);
    static std::optional<QString> lookup(const QString& user);
    static bool remove(const QString& user);
};

}  // namespace qv::plat
