// Messages from the NAT server are 384 bytes of anything: checking and
// decoding them must stay within the record (the count and the serial-number
// value come from the network) and yield a kind without fault; what decoding
// fills in must be safe to print and to build a request from again.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/xstun_msg.h"

namespace {

// Expected serial numbers: empty, short, and a whole 32-byte value.
const char* const k_serials[] = {"", "ABC123", "0123456789ABCDEF0123456789ABCDEF"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        trav_log_set_level(0);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const char* sn = k_serials[data[0] % 3];
    const int length = static_cast<int>(std::strlen(sn));
    xstun_msg msg;
    std::memset(&msg, 0, sizeof msg);
    std::memcpy(&msg, data + 1, size - 1 < sizeof msg ? size - 1 : sizeof msg);
    // Half of the inputs get a valid header so that the attributes are read.
    if (data[0] & 0x80) {
        msg.hdr.magic = k_xstun_magic;
        msg.hdr.type |= k_xstun_response_bit;
        xstun_msg_make_tsx_id(sn, length, msg.hdr.tsx_id);
    }

    (void)xstun_msg_peer_check(&msg, sn, length);
    uint8_t mapped[k_xstun_mapped_size] = {};
    uint32_t servid = 0;
    int32_t diff = 0;
    xstun_peer peer{};
    const int kind = xstun_msg_peer_decode(&msg, sn, length, mapped, &servid, &diff, &peer);
    if (kind < 1 || kind > xstun_kind_failure) __builtin_trap();
    xstun_dump_peer(&peer);
    (void)xstun_policy_name(peer.policy);
    char sn_buf[k_xstun_sn_max] = {};
    std::memcpy(sn_buf, sn, static_cast<size_t>(length));
    xstun_msg out;
    (void)xstun_create_msg_notify_controlled(&out, sn_buf, length, &peer);
    return 0;
}
