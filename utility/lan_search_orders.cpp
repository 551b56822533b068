/*
 * Prints the XML orders the LAN search sends to cameras. Each order is a Message root with an
 * Order child, followed by elements appended in a fixed order. The configuration order also
 * carries the time and a key made from the camera's address, a fixed salt and that time.
 */
#include "utility/lan_search_orders.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "bas/cxml.h"
#include "bas/md5.h"
#include "bas/mem.h"

namespace {

// Cameras recompute the key with this salt; it is part of their firmware, so
// it is one fixed value, never printed or logged.
constexpr const char k_config_key_salt[] = "-qzt41#R%-";

constexpr const char* k_root = "Message";

CXml new_order(const char* order) {
    CXml xml;
    xml.new_root(k_root, "1.0", "utf-8", "");
    // get_parent returns to the root, so later children are siblings of Order rather than nested
    // inside it; add relies on the same step.
    xml.new_child("Order", order).get_parent();
    return xml;
}

void add(CXml& xml, const char* name, const char* text) {
    xml.new_child(name, text).get_parent();
}

void add_net(CXml& xml, const _LOCAL_NET_INFO& net) {
    // The fields are fixed-size and filled by the search itself; they are
    // still bounded here so a record without a terminator cannot overrun.
    const std::string ip(net.ip, strnlen(net.ip, sizeof net.ip));
    const std::string mask(net.mask, strnlen(net.mask, sizeof net.mask));
    const std::string gateway(net.gateway, strnlen(net.gateway, sizeof net.gateway));
    add(xml, "IP", ip.c_str());
    add(xml, "MASK", mask.c_str());
    add(xml, "GATEWAY", gateway.c_str());
}

std::string print(const CXml& xml) {
    char* text = xml.encode();
    // A failed encode gives an empty order instead of a null text; the encoded buffer is freed
    // here in both cases.
    std::string out = text ? text : "";
    mem_free(text);
    return out;
}

}  // namespace

std::string make_broadcast_search_order() {
    return print(new_order("DevConfig"));
}

std::string make_multicast_search_order(const _LOCAL_NET_INFO& net) {
    CXml xml = new_order("DevConfig");
    add_net(xml, net);
    return print(xml);
}

std::string make_reset_ip_order(const _LOCAL_NET_INFO& net, const _RESET_IP_INL& reset) {
    CXml xml = new_order("DevConfig");
    add_net(xml, net);
    add(xml, "SN", reset.sn);
    add(xml, "CONFLICTIP", reset.conflict_ip);
    add(xml, "SETIP", reset.set_ip);
    add(xml, "SETMASK", reset.set_mask);
    add(xml, "SETGATEWAY", reset.set_gateway);
    return print(xml);
}

std::string make_config_order(const _CONFIG_SN_LOT_UPDATE_INFO& config, const char* time) {
    CXml xml = new_order("SetConfig");
    add(xml, "IP", config.ip);
    add(xml, "Mac", config.mac);
    add(xml, "WifiMac", config.wifi_mac);
    // Type 2 adds the update type as decimal text with the file and checksum, 1 adds the lot, and
    // 0 adds the serial number and device key. Any other value adds none of them.
    switch (config.type) {
        case 2: {
            char update_type[16];
            // An int32 in decimal needs at most 11 characters plus the terminator, so 16 bytes
            // always suffice.
            std::snprintf(update_type, sizeof update_type, "%d",
                          static_cast<int>(config.update_type));
            add(xml, "UpdateType", update_type);
            add(xml, "UpdateFile", config.update_file);
            add(xml, "Md5", config.md5);
            break;
        }
        case 1:
            add(xml, "Lot", config.lot);
            break;
        case 0:
            add(xml, "SN", config.sn);
            add(xml, "DevKey", config.dev_key);
            break;
        default:
            break;
    }
    add(xml, "Time", time);
    // The key uses the same time text as the Time element, so the camera can recompute it from the
    // order alone.
    add(xml, "Key", make_lan_config_key(config.ip, time).c_str());
    return print(xml);
}

std::string make_lan_config_key(const char* ip, const char* time) {
    std::string input = ip ? ip : "";
    input += k_config_key_salt;
    input += time ? time : "";
    unsigned char digest[16];
    CMD5Crypt md5;
    // MD5 over the bytes of ip, salt and time in that order, with no separators between them.
    md5.GetMd5String(digest, input.data(), static_cast<int>(input.size()));
    static const char hex[] = "0123456789ABCDEF";
    std::string key;
    for (unsigned char b : digest) {
        // High nibble first, so a byte 0x3A becomes "3A".
        key.push_back(hex[b >> 4]);
        key.push_back(hex[b & 0x0F]);
    }
    return key;
}

std::string time2string() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a local tm, so concurrent callers do not share a static result.
    localtime_r(&now, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections; the 14 digits plus the
    // terminator fit in 32 bytes.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
