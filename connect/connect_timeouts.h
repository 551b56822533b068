#pragma once
// Every duration of the device connection, in one place. The defaults are the
// product's values; tests shorten them so that they never wait for a real
// time-out.

struct connect_timeouts_t {
    // One TCP connect attempt of the direct or relay path: a camera that has
    // not answered by then is taken as unreachable on that address.
    int connect_ms;
    // The login exchange on a connected socket, from the send of the login to
    // the reply body.
    int login_ms;
    // A relay server's answer to the login. The connect attempt's limit ends
    // with the connect, so without this a silent server would hold the path
    // for ever.
    int relay_reply_ms;
    // A whole login, as long as the application itself waits for one: a login
    // that no path has answered by then ends with a failure report, so the
    // session never waits without end.
    int login_deadline_ms;
    // One attempt of the older, one-path-at-a-time connection object: the
    // connect to the camera's first address, then the NAT traversal it falls
    // back to. Tests that set only the four values above get the product's.
    int single_path_ms = 20000;
};

inline constexpr connect_timeouts_t k_connect_default_timeouts{10000, 20000, 20000, 60000, 20000};

// The values in force; read when a wait is armed.
connect_timeouts_t connect_timeouts();
// Replaces the values for waits armed from now on. For tests.
void connect_set_timeouts(const connect_timeouts_t& values);
