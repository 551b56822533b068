/*
 * Gives the device-information record a zeroing constructor, ownership-moving copies and an
 * owner-only free over its channel array. Copies use memcpy and set the source's not_owner, so
 * only the latest copy frees the array.
 */
#include "device_proxy/dev_info_resp.h"

#include <cstring>

#include "bas/mem.h"

PROTO_DEV_INFO_RESP_::PROTO_DEV_INFO_RESP_() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

PROTO_DEV_INFO_RESP_::PROTO_DEV_INFO_RESP_(const PROTO_DEV_INFO_RESP_& from) {
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
    from.not_owner = 1;
}

PROTO_DEV_INFO_RESP_& PROTO_DEV_INFO_RESP_::operator=(const PROTO_DEV_INFO_RESP_& from) {
    if (this == &from) return *this;
    clear();
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
    from.not_owner = 1;
    return *this;
}

PROTO_DEV_INFO_RESP_::~PROTO_DEV_INFO_RESP_() {
    clear();
}

void PROTO_DEV_INFO_RESP_::clear() {
    if (!not_owner && channels) {
        // A channel_count of zero or less frees no entry, only the array itself.
        for (int32_t i = 0; i < channel_count; ++i) mem_free(channels[i]);
        mem_free(channels);
    }
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}
