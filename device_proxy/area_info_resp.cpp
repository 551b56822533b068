/*
 * Gives the area record a zeroing constructor, ownership-moving copies and an owner-only free.
 * Constructors and assignment work with memset and memcpy over the whole packed struct. A copy
 * then shares the source's arrays, and the source is marked not_owner, so only the copy frees
 * them.
 */
#include "device_proxy/area_info_resp.h"

#include <cstring>

#include "bas/mem.h"

PROTO_AREA_INFO_RESP_::PROTO_AREA_INFO_RESP_() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Example: b = a copy of a; a.not_owner becomes 1, so a's destructor only zeroes a and b frees the
// areas.
PROTO_AREA_INFO_RESP_::PROTO_AREA_INFO_RESP_(const PROTO_AREA_INFO_RESP_& from) {
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
    from.not_owner = 1;
}

PROTO_AREA_INFO_RESP_& PROTO_AREA_INFO_RESP_::operator=(const PROTO_AREA_INFO_RESP_& from) {
    if (this == &from) return *this;
    // What this record owned is freed before it is overwritten.
    clear();
    std::memcpy(static_cast<void*>(this), &from, sizeof(*this));
    from.not_owner = 1;
    return *this;
}

PROTO_AREA_INFO_RESP_::~PROTO_AREA_INFO_RESP_() {
    clear();
}

void PROTO_AREA_INFO_RESP_::clear() {
    if (!not_owner && areas) {
        for (uint32_t i = 0; i < area_count; ++i) {
            PROTO_AREA_ITEM_* area = areas[i];
            if (!area) continue;
            if (area->sensors) {
                for (uint32_t s = 0; s < area->SensorNum; ++s) mem_free(area->sensors[s]);
                mem_free(area->sensors);
            }
            mem_free(area);
        }
        mem_free(areas);
    }
    // Zeroing also resets not_owner to 0, so a cleared record owns nothing and can be filled
    // again.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}
