/*
 * Fills the tables of the four net classes once each and registers them, both during static
 * initialisation and from module_init_net.
 */
#include "bas/net/net_classes.h"

#include "bas/net/acceptor.h"
#include "bas/net/connector.h"
#include "bas/net/socket.h"
#include "bas/net/udp_socket.h"
#include "bas/registry.h"

void register_net_classes() {
    // Each record is filled once: clients may already be using its tables.
    static vtbl_m* const socket = fill_socket_tables();
    static vtbl_m* const udp_socket = fill_udp_socket_tables();
    static vtbl_m* const connector = fill_connector_tables();
    static vtbl_m* const acceptor = fill_acceptor_tables();
    class_registry_register(socket);
    class_registry_register(udp_socket);
    class_registry_register(connector);
    class_registry_register(acceptor);
}

void module_init_net() {
    register_net_classes();
}

namespace {
// Registers the net classes while this file's statics are initialised.
const int g_net_registered = _autorun_help_get_result_(&register_net_classes);
}
