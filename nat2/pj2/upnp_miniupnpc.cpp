/*
 * Wraps the gateway calls of the miniupnpc library behind upnp_igd_t, holding the discovered
 * device list and the control URLs and service data of the chosen gateway between calls. The calls
 * follow one order: discover fills the device list, get_valid_igd picks a gateway and fills the
 * URLs, and the port-mapping commands then run against that gateway's control URL. Each command
 * returns UPNPCOMMAND_INVALID_ARGS while no URLs are held. discover, free_devices and the
 * destructor release the URLs and the device list, so an object can search again or be dropped at
 * any point without leaking either.
 */
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <string>

#include "nat2/pj2/upnp_igd.h"

static_assert(MINIUPNPC_API_VERSION >= 17, "the five-argument gateway search is needed");

namespace {

// Routers on the way to the gateway: a home network has at most one.
constexpr unsigned char k_discover_ttl = 2;
// Room for the texts of a port-mapping query.
constexpr int k_port_text_size = 6;
constexpr int k_client_text_size = 16;
constexpr int k_desc_text_size = 80;
constexpr int k_flag_text_size = 4;
constexpr int k_lease_text_size = 16;

class miniupnpc_igd_t final : public upnp_igd_t {
public:
    ~miniupnpc_igd_t() override { free_devices(); }

    // Drops any earlier list and URLs first, so a repeated search replaces the old result instead
    // of leaking it. The search uses no multicast interface or minissdpd path, any local port and
    // IPv4 only. The library's error code is not passed on: only whether a list came back counts.
    bool discover(int wait_ms) override {
        free_devices();
        int error = 0;
        devices_ =
            upnpDiscover(wait_ms, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, k_discover_ttl, &error);
        return devices_ != nullptr;
    }

    // Any URLs from an earlier call are freed before the library fills them again; with no device
    // list the answer is 0 and nothing is filled.
    int get_valid_igd(char* lan_addr, int size) override {
        free_urls();
        if (!devices_) return 0;
        const int r = UPNP_GetValidIGD(devices_, &urls_, &data_, lan_addr, size);
        // Every non-zero answer fills the URLs, which must be freed later.
        have_urls_ = r != 0;
        return r;
    }

    int get_external_ip(char* ext_ip) override {
        if (!have_urls_) return UPNPCOMMAND_INVALID_ARGS;
        return UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, ext_ip);
    }

    // No description, remote host or lease duration is sent, so the gateway applies its own
    // defaults for those fields.
    int add_port_mapping(const char* ext_port, const char* in_port, const char* in_client,
                         const char* proto) override {
        if (!have_urls_) return UPNPCOMMAND_INVALID_ARGS;
        return UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, ext_port, in_port,
                                   in_client, nullptr, proto, nullptr, nullptr);
    }

    // The buffers only receive the entry's fields, which are thrown away: the library's return
    // code alone says whether the gateway has the mapping.
    int get_specific_port_mapping(const char* ext_port, const char* proto) override {
        if (!have_urls_) return UPNPCOMMAND_INVALID_ARGS;
        char client[k_client_text_size] = {};
        char port[k_port_text_size] = {};
        char desc[k_desc_text_size] = {};
        char enabled[k_flag_text_size] = {};
        char lease[k_lease_text_size] = {};
        return UPNP_GetSpecificPortMappingEntry(urls_.controlURL, data_.first.servicetype, ext_port,
                                                proto, nullptr, client, port, desc, enabled, lease);
    }

    // No remote host is given, so the mapping removed is the one for any remote host.
    int delete_port_mapping(const char* ext_port, const char* proto) override {
        if (!have_urls_) return UPNPCOMMAND_INVALID_ARGS;
        return UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, ext_port, proto,
                                      nullptr);
    }

    void free_devices() override {
        free_urls();
        if (devices_) freeUPNPDevlist(devices_);
        devices_ = nullptr;
    }

    // strupnperror returns null for a code it has no text for, and a std::string cannot be built
    // from null, hence the fallback.
    std::string error_text(int code) override {
        const char* text = strupnperror(code);
        return text ? text : "unknown error";
    }

private:
    // The flag guards the free, so URLs are freed only once and only when get_valid_igd actually
    // filled them.
    void free_urls() {
        if (have_urls_) FreeUPNPUrls(&urls_);
        have_urls_ = false;
    }

    UPNPDev* devices_ = nullptr;
    UPNPUrls urls_{};
    IGDdatas data_{};
    bool have_urls_ = false;
};

}  // namespace

std::unique_ptr<upnp_igd_t> upnp_igd_miniupnpc() {
    return std::make_unique<miniupnpc_igd_t>();
}
