/*
 * Reads the head of an on-screen-display frame at fixed offsets past the 16-byte media head, as
 * big-endian numbers, and formats it as a multi-line log text.
 */
#include "app/live/player/osd_frame.h"

#include <cstdio>

namespace qv::player {
namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

std::optional<osd_head_t> read_osd_head(const uint8_t* data, std::size_t length) {
    if (!data || length < k_osd_head_bytes) return std::nullopt;
    osd_head_t h{};
    h.plug_id = be16(data + 16);
    h.osd_id = be16(data + 18);
    h.data_type = be32(data + 20);
    // Only four bytes of each 8-byte time field are read: start from 24 to 27, end from 32 to 35;
    // bytes 28 to 31 and 36 to 39 are ignored.
    h.start_time = be32(data + 24);
    h.end_time = be32(data + 32);
    return h;
}

std::string osd_log_text(const osd_head_t& h) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "plugID:%d \nOSDID:%d \n ptrDataType:%d \nstartTime:%lld \nendTime:%lld",
                  h.plug_id, h.osd_id, static_cast<int>(h.data_type),
                  static_cast<long long>(h.start_time), static_cast<long long>(h.end_time));
    return text;
}

}  // namespace qv::player
