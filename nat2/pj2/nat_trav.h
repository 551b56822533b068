#pragma once
// The race to the peer once the control link has its addresses: a listening
// socket and up to three connects to predicted ports, all from the control
// link's local port, plus a connect to the peer's UPnP address, raced for a
// limited time on the detached thread "nat_trav_thread". The first connection
// wins and reaches the client result callback with status 0; a race that wins
// nothing is reported as a failure.

#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "bas/retained.h"
#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/xstun_msg.h"

class xstun_client;

inline constexpr int k_trav_connect_socks = 3;

struct nat_trav {
    nat_trav();
    // Closes every descriptor except the result.
    ~nat_trav();
    nat_trav(const nat_trav&) = delete;
    nat_trav& operator=(const nat_trav&) = delete;

    xstun_client* client = nullptr;
    int64_t start_delay_ms = 0;  // until the agreed start; may be negative
    int connect_socks[k_trav_connect_socks] = {-1, -1, -1};
    int upnp_sock = -1;
    int spare_sock = -1;
    int listen_sock = -1;
    int accepted_sock = -1;
    int result = -1;
    xstun_peer remote{};  // ports as host numbers
    retained<connecter*> session;
    int role = k_xstun_role_controlling;
};

// The record with its sockets, all bound to local; null without local.
// client may be null when nothing is to be reported (tests).
std::unique_ptr<nat_trav> nat_trav_new(xstun_client* client, const xstun_peer* remote,
                                       const sockaddr_in* local, connecter* session);
// Starts the detached thread, which takes the record. 0, or the error (the
// record stays with the caller).
int nat_trav_start_thread(std::unique_ptr<nat_trav>& trav);
// The thread's work: wait for the start, race, report, destroy.
void nat_trav_thread(std::unique_ptr<nat_trav> trav);
// The race: the connected descriptor, or -1.
int nat_trav_statr(nat_trav* trav);
void nat_trav_destory(std::unique_ptr<nat_trav> trav);

// The port step used: the peer's delta, with steps above 1 taken as 1.
int16_t nat_trav_effective_delta(int16_t delta);
// Connects made: 1 when the step is 0, else 3.
int nat_trav_connect_count(int16_t delta);
// Port of connect index (0-based): predict + step * (index + 1), mod 65536.
uint16_t nat_trav_predict_port(uint16_t predict_port, int16_t delta, int index);
// The wait before the race: never negative, never above max_ms.
int64_t nat_trav_clamp_delay(int64_t delay_ms, int64_t max_ms);
