#pragma once
// The NAT-traversal object ("uid.impl.nat2"): one per attempt. connect starts
// a thread that resolves the first NAT server and opens the control session
// to it; the outcome arrives once at the caller's callback as (error, socket)
// and is followed by a report session to the same server.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <thread>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "nat2/nat2_ref.h"
#include "nat2/pj2/trav_status.h"

struct connecter;
class xstun_client;

class nat2_t : public bas::active_object_tt<nat2_t> {
public:
    nat2_t();
    ~nat2_t();

    bool connect(socket_r socket, const char* sn, const char* host1, int port1, const char* host2,
                 int port2, const char* host3, int port3, QVConnectPolicy policy,
                 callback_m* result);

    // The client result callback (event thread).
    static void connected_to_peer(connecter* session, int fd, trav_status_t status,
                                  void* user_data);

    // The NAT server of a record: an IPv4 address text and a port as a
    // socket address; false for anything else.
    static bool parse_server(const char* address, int port, sockaddr_in* out);
    static bool is_valid_addr(const char* text);
    static bool need_dns(const char* text);
    static const char* query_url_to_ip(const char* host);
    static bool convert_url_to_ip(const char* host, char* out, int size);

    // The process-wide traversal client, or null when it could not be made.
    static xstun_client* client();

private:
    void i_do_connect();
    void i_fail();
    int i_open_control_session();

    bas::callback<void(int, socket_r)> result_;
    socket_r socket_;  // not retained: the caller keeps it until the outcome
    sockaddr_in server_addr_;
    uint64_t start_ms_;
    uint64_t end_ms_;
    char sn_[20];
    char host1_[50];
    int port1_;
    char host2_[50];
    int port2_;
    char host3_[50];
    int port3_;
    QVConnectPolicy policy_;
    std::shared_ptr<std::thread> thread_;
};

void register_nat2();
