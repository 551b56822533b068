#include "app/platform/secret_store.h"

// GLib names a member "signals", which Qt defines as a keyword; nothing here
// declares Qt signals.
#undef signals
#include <libsecret/secret.h>

namespace qv::plat {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.qvclient.Account",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

}  // namespace

bool SecretStore::available() {
    // Without a session bus libsecret would try to start one; the answer is
    // simply "no keyring".
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

bool SecretStore::store(const QString& user, const QString& password) {
    if (!available()) return false;
    GError* error = nullptr;
    const QByteArray u = user.toUtf8();
    const QByteArray p = password.toUtf8();
    const QByteArray label = ("qvclient: " + user).toUtf8();
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                   label.constData(), p.constData(), nullptr,
                                                   &error, "account", u.constData(), nullptr);
    if (error != nullptr) g_error_free(error);
    return ok != FALSE;
}

std::optional<QString> SecretStore::lookup(const QString& user) {
    if (!available()) return std::nullopt;
    GError* error = nullptr;
    const QByteArray u = user.toUtf8();
    gchar* p =
        secret_password_lookup_sync(schema(), nullptr, &error, "account", u.constData(), nullptr);
    if (error != nullptr) g_error_free(error);
    if (p == nullptr) return std::nullopt;
    QString out = QString::fromUtf8(p);
    secret_password_free(p);
    return out;
}

bool SecretStore::remove(const QString& user) {
    if (!available()) return false;
    GError* error = nullptr;
    const QByteArray u = user.toUtf8();
    const gboolean ok =
        secret_password_clear_sync(schema(), nullptr, &error, "account", u.constData(), nullptr);
    if (error != nullptr) g_error_free(error);
    return ok != FALSE;
}

}  // namespace qv::plat
