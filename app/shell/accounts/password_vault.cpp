// GLib's headers name a field "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <atomic>
#include <cstdlib>

#include "app/shell/accounts/password_vault.h"

namespace qv::app {
namespace {

// The Secret Service through libsecret. Each account's password is one item
// keyed by the account name. Without a session bus there is no keyring to
// reach (and no bus is started for us): nothing is remembered then.
class SecretServiceVault final : public QVPasswordVault {
public:
    bool store(const QString& account, const QString& password) override {
        if (!available()) return false;
        const QByteArray name = account.toUtf8();
        const QByteArray secret = password.toUtf8();
        const QByteArray label = ("qvclient: " + account).toUtf8();
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
            &error, "account", name.constData(), nullptr);
        if (error) g_error_free(error);
        return ok;
    }

    std::optional<QString> lookup(const QString& account) override {
        if (!available()) return std::nullopt;
        const QByteArray name = account.toUtf8();
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "account",
                                                    name.constData(), nullptr);
        if (error) g_error_free(error);
        if (!secret) return std::nullopt;
        const QString value = QString::fromUtf8(secret);
        secret_password_free(secret);
        return value;
    }

    void remove(const QString& account) override {
        if (!available()) return;
        const QByteArray name = account.toUtf8();
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "account", name.constData(), nullptr);
        if (error) g_error_free(error);
    }

private:
    static bool available() {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return bus && *bus;
    }

    static const SecretSchema* schema() {
        static const SecretSchema s = {"org.qvclient.Account",
                                       SECRET_SCHEMA_NONE,
                                       {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
        return &s;
    }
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
