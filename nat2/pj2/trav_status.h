#pragma once
// Outcomes of a traversal as the client result callback receives them: the
// shared values of the connection records, plus the one this module adds.

#include "connect/connect_types.h"

// The race to the peer ended without a connection (nothing answered in
// time, or the race could not run). Reported like every other failure, so
// that an attempt always gets its outcome and the server its report.
inline constexpr trav_status_t trav_status_no_connection = static_cast<trav_status_t>(5);
