#pragma once
// Result codes of the net objects: 0 success, k_err_eof when the peer closed a
// TCP connection, k_err_aborted when the socket was closed under a pending
// operation, otherwise the platform's error number. The two codes below are
// the net objects' own.

#include <boost/system/error_code.hpp>

#include "bas/errors.h"

// A host name that does not resolve (connector, UDP send). Shares its value
// with the device session's "connection failed" code, which is how every
// failed connection path reaches the session.
inline constexpr int k_err_host_unresolved = 0x40900105;

// A UDP send on an object without an open socket.
inline constexpr int k_err_udp_no_socket = 1;

// A failure of the event loop as the plain integer the net objects report.
int net_failure_value(const boost::system::error_code& ec);

// The event loop's error as the plain integer the net objects report. Every
// completion asks; success, by far the most common answer, costs no call.
inline int net_error_value(const boost::system::error_code& ec) {
    return ec ? net_failure_value(ec) : 0;
}
