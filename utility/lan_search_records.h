#pragma once
// Records of the LAN search. They cross the call interface as they are, so
// their byte layouts are fixed: packed, little-endian, 8-byte pointers. Texts
// in fixed-size fields are NUL-terminated within the field.

#include <cstddef>
#include <cstdint>

struct callback_m;

#pragma pack(push, 1)

// The phone's network as the orders carry it: dotted IPv4 texts.
struct _LOCAL_NET_INFO {
    char ip[32];
    char mask[32];
    char gateway[32];
};

// One camera's answer to a search.
struct _DEVICE_SEARCH_RES_INL {
    uint16_t port;
    char ip[32];
    int32_t video_channel;
    int32_t ip_status;
    int32_t update;
    char dev_name[64];
    char dev_type[64];
    char sn[64];
    char mac[20];
    char wifi_mac[20];
    char lot[40];
    char ver[40];
    char murl[40];
    char upnp[40];
    char channel_name[260];
    char key[64];
    char sender_ip[32];  // where the answer came from, not what it claims
};

// The reset-IP order's texts; each may be null.
struct _RESET_IP_INL {
    const char* sn;
    const char* conflict_ip;
    const char* set_ip;
    const char* set_mask;
    const char* set_gateway;
};

// What the configuration order carries; texts may be null. type chooses the
// optional elements: 0 serial number and device key, 1 lot, 2 update.
struct _CONFIG_SN_LOT_UPDATE_INFO {
    const char* ip;
    const char* mac;
    const char* wifi_mac;
    int32_t type;
    const char* sn;
    const char* dev_key;
    const char* lot;
    int32_t update_type;
    const char* update_file;
    const char* md5;
};

// The parameters of a search's init. The three texts are carried for the
// call interface and not read: the search uses the phone's own network.
struct _DEVICE_SEARCH_PARAM_INL {
    uint32_t mode;  // 1 broadcast only, 2 multicast only, other: both
    const char* ip;
    const char* mask;
    const char* gateway;
    uint32_t resend_seconds;  // 0: the default period
    callback_m* result_callback;
};

#pragma pack(pop)

static_assert(sizeof(_LOCAL_NET_INFO) == 96);
static_assert(offsetof(_LOCAL_NET_INFO, gateway) == 64);

static_assert(sizeof(_DEVICE_SEARCH_RES_INL) == 794);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, ip) == 2);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, video_channel) == 34);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, ip_status) == 38);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, update) == 42);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, dev_name) == 46);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, dev_type) == 110);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, sn) == 174);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, mac) == 238);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, wifi_mac) == 258);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, lot) == 278);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, ver) == 318);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, murl) == 358);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, upnp) == 398);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, channel_name) == 438);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, key) == 698);
static_assert(offsetof(_DEVICE_SEARCH_RES_INL, sender_ip) == 762);

static_assert(sizeof(_RESET_IP_INL) == 40);

static_assert(sizeof(_CONFIG_SN_LOT_UPDATE_INFO) == 72);
static_assert(offsetof(_CONFIG_SN_LOT_UPDATE_INFO, type) == 24);
static_assert(offsetof(_CONFIG_SN_LOT_UPDATE_INFO, sn) == 28);
static_assert(offsetof(_CONFIG_SN_LOT_UPDATE_INFO, update_type) == 52);
static_assert(offsetof(_CONFIG_SN_LOT_UPDATE_INFO, md5) == 64);

static_assert(sizeof(_DEVICE_SEARCH_PARAM_INL) == 40);
static_assert(offsetof(_DEVICE_SEARCH_PARAM_INL, resend_seconds) == 28);
static_assert(offsetof(_DEVICE_SEARCH_PARAM_INL, result_callback) == 32);
