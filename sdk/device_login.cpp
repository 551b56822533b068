// The device logins: a device on the local network by its address, and a
// device of the tree through the addresses and servers its node carries.

#include <cstring>
#include <string>

#include "connect/connect_info.h"
#include "device/node_records.h"
#include "sdk/device_session.h"
#include "sdk/holders.h"
#include "sdk/node_address.h"
#include "sdk/node_login_record.h"
#include "sdk/sdk_device.h"

namespace {

// Field limits of the session's login and connection records.
constexpr std::size_t k_max_host = 49;
constexpr std::size_t k_max_sn = 13;
constexpr std::size_t k_max_user = 255;
constexpr std::size_t k_max_password = 49;
// A LAN login without a user sends its password as the login token; the
// session itself keeps tokens of at most 32 characters and refuses longer ones.
constexpr std::size_t k_max_lan_token = 255;
constexpr std::size_t k_max_login_key = 32;

constexpr int32_t k_max_port = 65535;

// Every login of the interface races the paths it allows.
constexpr int k_device_kind = k_device_kind_race;

// The login of a device whose node carries no login key: what the cameras
// expect of a login without credentials.
const char* const k_guest_user = "guest";
const char* const k_guest_password = "";

bool longer_than(const char* text, std::size_t max) {
    return std::strlen(text) > max;
}

// Logs the new session in and hands it out, or ends it.
int finish_login(pu_proxy_t* session, sdk_device_handle* out) {
    const int code = device_session_log_in(session);
    if (code != 0) {
        device_session_end(session);
        return code;
    }
    *out = holder_new<sdk_device_holder>(session);
    return SDK_OK;
}

// One connection slot: a host and its port, or nothing.
struct slot_t {
    const char* host = nullptr;
    uint16_t port = 0;
};

slot_t address_slot(const node_address_t& a) {
    if (a.host.empty()) return {};
    return {a.host.c_str(), a.port};
}

// A server of the relay record: a port the record cannot mean leaves the
// slot empty rather than wrapping into another port.
slot_t server_slot(const node_relay_slot_t& s) {
    if (!s.host || s.host->empty() || s.port < 1 || s.port > k_max_port) return {};
    return {s.host->c_str(), static_cast<uint16_t>(s.port)};
}

bool host_fits(const std::optional<std::string>& host) {
    return !host || host->size() <= k_max_host;
}

}  // namespace

int sdk_device_login_lan(const char* host, uint16_t port, const char* sn, const char* user,
                         const char* password, AUTH_TYPE_ auth_type, sdk_device_handle* out) {
    if (!out) return SDK_ERR_PARAM;
    *out = nullptr;
    if (!host || longer_than(host, k_max_host) || !sn || longer_than(sn, k_max_sn))
        return SDK_ERR_PARAM;
    if (!user && !password) return SDK_ERR_PARAM;
    if (user &&
        (longer_than(user, k_max_user) || (password && longer_than(password, k_max_password))))
        return SDK_ERR_PARAM;
    if (!user && longer_than(password, k_max_lan_token)) return SDK_ERR_PARAM;

    pu_proxy_t* session = device_session_new();
    const bool auth_ok = user ? session->set_auth_info(user, password, sn, auth_type)
                              : session->set_auth_info(password, sn, auth_type);
    if (!auth_ok ||
        !session->set_connect_info(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, host, port, sn,
                                   QV_CONNECT_POLICY_LAN, k_device_kind, k_path_relay)) {
        device_session_end(session);
        return SDK_ERR_PARAM;
    }
    return finish_login(session, out);
}

int sdk_device_login_node(sdk_node_handle node, const _DEVICE_CONNECT_PARAM* param,
                          sdk_device_handle* out) {
    if (!node || !param || !out) return SDK_ERR_PARAM;
    return sdk_device_login_node_ex(node, out, static_cast<AUTH_TYPE_>(param->auth_type),
                                    param->policy, param->path_mask, nullptr, nullptr);
}

int sdk_device_login_node_ex(sdk_node_handle node, sdk_device_handle* out, AUTH_TYPE_ auth_type,
                             int policy, int path_mask, const char* statistics_url,
                             const char* account_name) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    node_login_record_t r;
    if (!node_login_record_read(node, &r)) return SDK_ERR_PARAM;
    // Devices only: groups have no address, and a channel's record is not a
    // device's.
    if (!node_type_is_device(r.type) || !r.has_device_record || !r.uri) return SDK_ERR_PARAM;

    node_address_t uri, ethernet;
    if (!node_address_parse(r.uri->c_str(), &uri)) return SDK_ERR_PARAM;
    // An empty text is an address the platform does not know.
    if (r.ethernet_uri && !r.ethernet_uri->empty() &&
        !node_address_parse(r.ethernet_uri->c_str(), &ethernet))
        return SDK_ERR_PARAM;
    const std::string sn = r.sn.value_or("");
    const bool has_key = r.login_key && !r.login_key->empty();
    if (uri.host.size() > k_max_host || ethernet.host.size() > k_max_host || sn.size() > k_max_sn ||
        (has_key && r.login_key->size() > k_max_login_key))
        return SDK_ERR_PARAM;
    for (const node_relay_slot_t& s : r.relay)
        if (!host_fits(s.host)) return SDK_ERR_PARAM;

    const slot_t slots[k_endpoint_count] = {address_slot(uri), address_slot(ethernet),
                                            server_slot(r.relay[0]), server_slot(r.relay[1]),
                                            server_slot(r.relay[2])};
    pu_proxy_t* session = device_session_new();
    const bool auth_ok =
        has_key ? session->set_auth_info(r.login_key->c_str(), sn.c_str(), auth_type)
                : session->set_auth_info(k_guest_user, k_guest_password, sn.c_str(), auth_type);
    const bool connect_ok = session->set_connect_info(
        slots[0].host, slots[0].port, slots[1].host, slots[1].port, slots[2].host, slots[2].port,
        slots[3].host, slots[3].port, slots[4].host, slots[4].port, sn.c_str(), policy,
        k_device_kind, path_mask != 0 ? path_mask : k_path_all);
    if (!auth_ok || !connect_ok) {
        device_session_end(session);
        return SDK_ERR_PARAM;
    }
    if (statistics_url && account_name)
        session->set_flow_statistics_info(statistics_url, account_name);
    return finish_login(session, out);
}
