/*
 * Locks and unlocks the default collection of the session bus's secret service, each step a
 * blocking D-Bus call. Both entry points open their own bus connection, find the collection the
 * "default" alias names, send the request, then read the collection's Locked property instead of
 * trusting the request's reply. Unlocking first opens a plain secret-service session, because the
 * password must travel as a secret tied to a session, and closes it afterwards.
 */
#include "tests/app/support/keyring_lock.h"

#include <gio/gio.h>

#include <cstring>
#include <string>

namespace qv::test {
namespace {

// The password tests/app/support/keyring_test unlocks the keyring with.
constexpr const char* kWrapperPassword = "test";

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
// gnome-keyring's own call for unlocking without its prompt, which needs a
// display and a person.
constexpr const char* kUnlockInterface =
    "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

// One synchronous call; the reply, or nullptr.
GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
               GVariant* args, const char* reply_type) {
    // Errors are dropped (null error pointer), so any failure, including a reply of the wrong
    // type, shows only as nullptr; -1 means the default timeout, and the reply type is checked
    // only when one is given.
    return g_dbus_connection_call_sync(bus, kService, path, interface, method, args,
                                       reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
}

// Owns the session-bus connection for one call of lock_keyring or unlock_keyring; bus stays null
// when there is no session bus, which both check.
struct Bus {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ~Bus() {
        if (bus) g_object_unref(bus);
    }
};

// The default collection's object path; empty when there is none.
std::string default_collection(GDBusConnection* bus) {
    GVariant* reply = call(bus, kServicePath, kServiceInterface, "ReadAlias",
                           g_variant_new("(s)", "default"), "(o)");
    if (!reply) return {};
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // The service answers "/" when no collection holds the alias; that and a null path both become
    // the empty string callers treat as none.
    std::string out = path && std::strcmp(path, "/") != 0 ? path : "";
    g_variant_unref(reply);
    return out;
}

bool locked(GDBusConnection* bus, const std::string& collection) {
    GVariant* reply =
        call(bus, collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)");
    // A failed property read counts as unlocked, so lock_keyring then reports false and
    // unlock_keyring true.
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool is_locked = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return is_locked;
}

}  // namespace

bool lock_keyring() {
    Bus b;
    const std::string collection = b.bus ? default_collection(b.bus) : "";
    if (collection.empty()) return false;
    // The "^ao" format takes a null-terminated array of strings, hence the trailing nullptr.
    const char* paths[] = {collection.c_str(), nullptr};
    GVariant* reply = call(b.bus, kServicePath, kServiceInterface, "Lock",
                           g_variant_new("(^ao)", paths), nullptr);
    if (reply) g_variant_unref(reply);
    return locked(b.bus, collection);
}

bool unlock_keyring() {
    Bus b;
    const std::string collection = b.bus ? default_collection(b.bus) : "";
    if (collection.empty()) return false;
    // The password travels in a session of the plain kind: the private bus
    // of the test.
    GVariant* opened = call(b.bus, kServicePath, kServiceInterface, "OpenSession",
                            g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    if (!opened) return false;
    GVariant* output = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    // Secret layout: the session path, empty parameters as a plain session needs none, the
    // password bytes, and their content type.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kWrapperPassword,
                                  std::strlen(kWrapperPassword), 1),
        "text/plain");
    GVariant* reply = call(b.bus, kServicePath, kUnlockInterface, "UnlockWithMasterPassword",
                           g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr);
    if (reply) g_variant_unref(reply);
    // session points into opened, so Close must come before opened is released.
    GVariant* closed =
        call(b.bus, session, "org.freedesktop.Secret.Session", "Close", nullptr, nullptr);
    if (closed) g_variant_unref(closed);
    g_variant_unref(output);
    g_variant_unref(opened);
    return !locked(b.bus, collection);
}

}  // namespace qv::test
