#pragma once
// The control link to the NAT server ("CTRLING") and the report session
// ("REPORT"). The control link announces the camera's serial number, lets the
// server see its NAT mapping from one local port to two server ports, tells
// the server its addresses and receives the peer's, then starts the race to
// the peer. Every outcome leaves through the client result callback. All
// callbacks run on the client's event thread.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "nat2/pj2/session_connecter.h"

class xstun_client;

// The relay-server address every notify announces.
inline constexpr uint16_t k_relayserv_port = 9768;

// A new control session towards server; its time-out armed after timeout_ms
// and its overall limit after the configured session limit. Null on failure.
// The caller sets owner, peer serial number and target, then starts it.
connecter* ctrling_connecter_new(xstun_client* client, const sockaddr_in* server, int timeout_ms);
// A new report session carrying one report message; null on failure. The
// caller starts it; it destroys itself after a reply, a failure or its timer.
connecter* report_connecter_new(xstun_client* client, const sockaddr_in* server, int timeout_ms,
                                const char* sn, const char* text1, const char* text2,
                                int16_t own_delta, int16_t remote_delta, uint32_t elapsed_ms,
                                uint32_t constant, int32_t status);

void ctrling_on_connect_complete(connecter* session, int status);
bool ctrling_on_data_read(connecter* session, const uint8_t* data, size_t size, int status,
                          size_t* remainder);
// One message; false stops reading.
bool ctrling_hand_msg(connecter* session, const xstun_msg* msg);
void ctrling_timer_callback(connecter* session);
void ctrling_timeout_callback(connecter* session);
void ctrling_limit_callback(connecter* session);

void report_on_connect_complete(connecter* session, int status);
bool report_on_data_read(connecter* session, const uint8_t* data, size_t size, int status,
                         size_t* remainder);
void report_timer_callback(connecter* session);

// Time until the agreed start of the race (may be negative): the start in the
// server's clock less the server's now, which is our now less the offset.
int64_t ctrling_start_delay_ms(int64_t now_ms, int64_t offset_ms, int32_t start_sec,
                               int32_t start_msec);

// Cuts data into whole messages, handing each to hand in order until one
// returns false. Returns the bytes consumed; *stopped says whether a message
// stopped the cutting (bytes after it are left alone).
size_t xstun_frame(const uint8_t* data, size_t size, bool (*hand)(void* ctx, const xstun_msg& m),
                   void* ctx, bool* stopped);
