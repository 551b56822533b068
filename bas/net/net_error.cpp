/*
 * Maps Asio errors to SDK codes: aborted and end-of-stream get own values.
 */
#include "bas/net/net_error.h"

#include <boost/asio/error.hpp>

int net_failure_value(const boost::system::error_code& ec) {
    if (!ec) return 0;
    if (ec == boost::asio::error::operation_aborted) return k_err_aborted;
    if (ec == boost::asio::error::eof) return k_err_eof;
    return ec.value();
}
