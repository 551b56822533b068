/*
 * Takes the Secret Service's well-known name on the session bus from DBUS_SESSION_BUS_ADDRESS,
 * using a connection of its own. It then adds a filter that drops every method call arriving on
 * that connection, so any client waits for a reply that never comes. The name stays held while the
 * Connection, and so the object, lives. If any step fails, owns() stays false.
 */
#include "tests/app/shell/accounts/silent_secret_service.h"

#include <gio/gio.h>

#include <cstdlib>

namespace qv::app::test {
namespace {

// The bus's answer to RequestName when the name is now ours.
constexpr guint32 kPrimaryOwner = 1;
// Tells the bus to refuse at once rather than queue the request when another connection already
// holds the name, so the single reply settles ownership.
constexpr guint32 kDoNotQueue = 4;

// Calls to the service are taken and dropped: the caller waits for an
// answer that never comes.
GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    // Only incoming method calls are dropped; replies and signals pass. The filter owns the
    // message, so it must unref it before returning null.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

}  // namespace

// Closing the connection on destruction gives the name back to the bus.
struct SilentSecretService::Connection {
    GDBusConnection* bus = nullptr;
    ~Connection() {
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }
};

SilentSecretService::SilentSecretService() : connection_(std::make_unique<Connection>()) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return;
    // A new private connection, not the shared one, so the filter affects only calls made to this
    // connection.
    connection_->bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_->bus) return;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    owns_ = result == kPrimaryOwner;
    // The filter is added after the synchronous RequestName call, and it is added even when the
    // name was not won.
    g_dbus_connection_add_filter(connection_->bus, swallow, nullptr, nullptr);
}

// Defined here, where Connection is complete, so the unique_ptr can destroy it.
SilentSecretService::~SilentSecretService() = default;

}  // namespace qv::app::test
