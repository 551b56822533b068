/*
 * Classifies device-protocol command codes and converts headers between host and wire order.
 * is_stream_code and is_longlive_code feed the shared policy checks for requests and long-lived
 * commands. v1_owner_code lets version 1 match a received code to the placed command it belongs
 * to. header_swap backs transfer_in and transfer_out, and write_pre_header builds the bare header
 * written ahead of open-video requests.
 */
#include "net/protocol.h"

#include <cstring>

namespace net {

bool is_stream_code(uint32_t code) {
    switch (code) {
        case 0x0102:
        case 0x0202:
        case 0x060C:
        case 0x0703:
        case 0x0704:
        case 0x0804:
        case 0x1002:
            return true;
        default:
            return false;
    }
}

bool is_longlive_code(uint32_t code) {
    switch (code) {
        case 0x0101:
        case 0x0201:
        case 0x0301:
        case 0x0702:
        case 0x0803:
        case 0x1001:
        case 0x1213:
            return true;
        default:
            return false;
    }
}

// A received 0x0705 returns 0x0702, so version 1 hands it to a placed 0x0702 command; unlisted
// codes return 0, which match_command refuses to pair with a placed code of 0.
uint32_t v1_owner_code(uint32_t received_code) {
    switch (received_code) {
        case 0x0102:
        case 0x0103:
        case 0x0104:
            return 0x0101;
        case 0x0202:
        case 0x0203:
            return 0x0201;
        case 0x0303:
            return 0x0301;
        case 0x060C:
            return 0x1213;
        case 0x0703:
        case 0x0704:
        case 0x0705:
        case 0x0707:
        case 0x0708:
        case 0x0709:
        case 0x0710:
            return 0x0702;
        case 0x0804:
            return 0x0803;
        case 0x1002:
            return 0x1001;
        case 0x1105:
        case 0x1106:
        case 0x1107:
            return 0x1104;
        default:
            return 0;
    }
}

namespace {
uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}
}  // namespace

// All four words are swapped for both versions; a version 1 serial of 0 stays 0.
void header_swap(net_port_header_t& h) {
    // Big-endian on the wire; the hosts this runs on are little-endian.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    h.command = swap32(h.command);
    h.length = swap32(h.length);
    h.status = swap32(h.status);
    h.serial = swap32(h.serial);
}

// The code goes big-endian into bytes 2 and 3, the low half of the first word: 0x0A01 gives
// out[2]=0x0A and out[3]=0x01. With size 12, length and status stay 0.
int write_pre_header(unsigned char* out, int size) {
    std::memset(out, 0, static_cast<size_t>(size));
    out[2] = static_cast<unsigned char>(k_cmd_heartbeat >> 8);
    out[3] = static_cast<unsigned char>(k_cmd_heartbeat & 0xFF);
    return size;
}

}  // namespace net
