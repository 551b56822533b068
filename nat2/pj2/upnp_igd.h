#pragma once
// The Internet gateway device as the UPnP mapping sees it: the steps the
// mapping takes, each answered with the gateway library's result codes. The
// product uses the library's own gateway; tests put a fake behind the same
// steps.

#include <memory>
#include <string>

// The gateway's answer to an external port that another mapping holds.
inline constexpr int k_upnp_conflict = 718;
// Success of a gateway command.
inline constexpr int k_upnp_ok = 0;
// Room for the gateway's external address text.
inline constexpr int k_upnp_ext_ip_size = 16;

class upnp_igd_t {
public:
    virtual ~upnp_igd_t() = default;
    // Looks for UPnP devices for at most wait_ms; true when some answered.
    // The device list is held until free_devices.
    virtual bool discover(int wait_ms) = 0;
    // Above 0 when a usable gateway is among the devices; fills the address
    // the gateway sees this host at (size bytes).
    virtual int get_valid_igd(char* lan_addr, int size) = 0;
    // k_upnp_ok and the address text (k_upnp_ext_ip_size bytes), or an error.
    virtual int get_external_ip(char* ext_ip) = 0;
    virtual int add_port_mapping(const char* ext_port, const char* in_port, const char* in_client,
                                 const char* proto) = 0;
    // k_upnp_ok when the gateway has the mapping of ext_port.
    virtual int get_specific_port_mapping(const char* ext_port, const char* proto) = 0;
    virtual int delete_port_mapping(const char* ext_port, const char* proto) = 0;
    virtual void free_devices() = 0;
    virtual std::string error_text(int code) = 0;
};

// The gateway of the UPnP library: discovery on the local network.
std::unique_ptr<upnp_igd_t> upnp_igd_miniupnpc();
