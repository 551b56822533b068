// Answers to LAN searches come from anybody on the phone's network: any
// datagram must be read into a record whose every text stays terminated
// within its field, through the 2048-byte reply text, the reader and the
// Url cut.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utility/lan_search_reply.h"

namespace {

template <std::size_t N>
void check_terminated(const char (&field)[N]) {
    if (!std::memchr(field, '\0', N)) __builtin_trap();
}

void check(const _DEVICE_SEARCH_RES_INL& rec) {
    check_terminated(rec.ip);
    check_terminated(rec.dev_name);
    check_terminated(rec.dev_type);
    check_terminated(rec.sn);
    check_terminated(rec.mac);
    check_terminated(rec.wifi_mac);
    check_terminated(rec.lot);
    check_terminated(rec.ver);
    check_terminated(rec.murl);
    check_terminated(rec.upnp);
    check_terminated(rec.channel_name);
    check_terminated(rec.key);
    check_terminated(rec.sender_ip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _DEVICE_SEARCH_RES_INL rec{};
    const int result = lan_read_datagram(data, size, "192.168.1.64", &rec);
    if (result != 0 && result != 1) __builtin_trap();
    check(rec);

    // The Url cut on the raw bytes, which need not be a terminated text,
    // into a zeroed field as in every record.
    uint16_t port = 0;
    char ip[32] = {};
    lan_parse_url(reinterpret_cast<const char*>(data), size, &port, ip);
    check_terminated(ip);
    return 0;
}
