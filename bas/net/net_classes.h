#pragma once
// Registration of the net module's classes: TCP socket, UDP socket,
// connector, acceptor, in that order (the acceptor creates sockets through
// the registry). Runs during static initialisation and again from
// module_init_net; a repeat changes nothing.

void register_net_classes();
