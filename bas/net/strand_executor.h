#pragma once
// The executor the net objects bind their completions to: the Asio strand
// behind the object's strand object. Every handler, the intermediate steps of
// composed reads and writes included, then runs serialised with the other
// work of that strand, and operations already pending keep the strand they
// started with when the object moves to another one. The strand's
// implementation belongs to the event loop, so a copy stays valid after the
// strand object is gone.

#include <boost/asio/io_context_strand.hpp>

#include "bas/strand.h"
#include "bas/strand_ref.h"

namespace bas {

using net_executor_t = boost::asio::io_context::strand;

// s must hold a strand object.
inline net_executor_t net_executor_of(strand_r s) {
    return static_cast<asio_strand_t*>(s.x_self())->asio_strand();
}

}  // namespace bas
