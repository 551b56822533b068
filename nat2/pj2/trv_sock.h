#pragma once
// Plain-descriptor helpers of the connection race: every socket of a
// traversal is non-blocking and shares the control link's local port.

#include <netinet/in.h>

#include <cstdint>

// What trv_sock_listen and trv_sock_connect return while the operation goes on.
inline constexpr int k_trv_pending = 115;  // EINPROGRESS

// -1 when the flags cannot be read; else the result of setting them.
int sock_set_nonblocking(int fd);
int sock_set_reuseport(int fd, int value);
// Both SO_REUSEADDR and SO_REUSEPORT: every socket that binds the shared
// local port needs them before its bind.
int sock_set_reuse(int fd);
int sock_set_nodelay(int fd, int value);

// A non-blocking IPv4 stream socket, bound to local when given; -1 on failure.
int trv_socket_tcp(const sockaddr_in* local);
// 0, k_trv_pending or -1.
int trv_sock_listen(int fd);
// 0, k_trv_pending or -1; text need not end in a zero.
int trv_sock_connect(int fd, const char* text, int len, uint16_t port);
// Closes fd unless it is -1, and sets it to -1.
void trv_sock_close(int* fd);
