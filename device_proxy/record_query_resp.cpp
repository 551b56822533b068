/*
 * Gives the search answer single-owner semantics for its file array. Each copy duplicates the
 * bytes, restarts next_index at 0 and marks the source as no longer owner. Only an owning record
 * frees the entries and the array, in clear or in its destructor.
 */
#include "device_proxy/record_query_resp.h"

#include <cstring>

#include "bas/mem.h"

PROTO_PLAYBACK_QUERY_RESP_::PROTO_PLAYBACK_QUERY_RESP_() {
    // A zeroed record owns nothing (files null) yet counts as owner, since not_owner is 0.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

PROTO_PLAYBACK_QUERY_RESP_::PROTO_PLAYBACK_QUERY_RESP_(const PROTO_PLAYBACK_QUERY_RESP_& from) {
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
    next_index = 0;
    // The source keeps its pointers but no longer frees them. A copy of a non-owner stays a
    // non-owner, because not_owner is copied too.
    from.not_owner = 1;
}

PROTO_PLAYBACK_QUERY_RESP_& PROTO_PLAYBACK_QUERY_RESP_::operator=(
    const PROTO_PLAYBACK_QUERY_RESP_& from) {
    if (this == &from) return *this;
    // The target's own files are freed first, or they would be lost when overwritten.
    clear();
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
    next_index = 0;
    from.not_owner = 1;
    return *this;
}

PROTO_PLAYBACK_QUERY_RESP_::~PROTO_PLAYBACK_QUERY_RESP_() {
    clear();
}

void PROTO_PLAYBACK_QUERY_RESP_::clear() {
    if (!not_owner && files) {
        for (uint32_t i = 0; i < TotalCount; ++i) mem_free(files[i]);
        mem_free(files);
    }
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}
