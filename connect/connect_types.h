#pragma once
// Values that travel with a device login: the connect policy, which of the
// camera's addresses or traversal interfaces an attempt uses, the path and
// protocol of a result, and the result codes the paths and the login report.
// Header-only, so the NAT-traversal module can share it without linking this
// one.

#include <cstdint>

// 32-bit policy of a login; any value may arrive and is handed on unchanged to
// NAT traversal, which gives it its own meaning.
enum QVConnectPolicy : int32_t {
    QV_CONNECT_POLICY_NONE = 0,
    QV_CONNECT_POLICY_RELAY_FIRST = 3,  // the only value the arbitration treats apart
    QV_CONNECT_POLICY_TREE = 4,         // logins from the device tree
    QV_CONNECT_POLICY_LAN = 1024,       // login to a camera on the local network
};

// Which of the camera's own addresses a direct attempt uses.
enum NETWORK_TYPE : int32_t {
    NETWORK_TYPE_FIRST = 1,
    NETWORK_TYPE_SECOND = 2,
};

// Which traversal interface a NAT attempt uses. The older one has no
// implementation anywhere; the system always uses the second.
enum NAT_TYPE : int32_t {
    NAT_TYPE_OLD = 0,
    NAT_TYPE_NAT2 = 1,
};

// Path of a result; a session without a login keeps 0.
enum connect_type_t : int32_t {
    connect_type_none = 0,
    connect_type_direct = 1,
    connect_type_nat = 2,
    connect_type_relay = 3,
};

// Device protocol chosen by a successful login; failure reports carry 0.
enum protocol_version_t : int32_t {
    protocol_version_none = 0,
    protocol_version_1 = 1,
    protocol_version_2 = 2,
};

// Login type, sent as the text of the login message's "Type".
enum AUTH_TYPE_ : int32_t {
    AUTH_TYPE_DEFAULT = 0,  // what logins from the device tree pass
};

// Outcome of a traversal inside the NAT-traversal object; the NAT path sees
// only the error code and socket derived from it.
enum trav_status_t : int32_t {
    trav_status_connected = 0,       // a connected descriptor
    trav_status_ctrl_timeout = 1,    // the control session timed out before registration
    trav_status_server_refused = 2,  // the server sent its failure message
    trav_status_predict_failed = 3,  // prediction socket or keep-alive failed
    trav_status_link_failed = 4,     // the control link failed to connect, send or read
    trav_status_upnp_inbound = 7,    // inbound connection on the mapped port
};

// Result codes of the connection paths and of the login.
inline constexpr int k_err_login_refused = 0x40900103;    // reply status not 0
inline constexpr int k_err_connect_failed = 0x40900105;   // a path or its exchange failed
inline constexpr int k_err_connect_timeout = 0x40900106;  // attempt timed out, or no path
inline constexpr int k_err_nat_failed = 0x40700001;       // traversal failed
inline constexpr int k_err_nat_no_socket = 0x40700003;    // traversal done, no socket to attach
