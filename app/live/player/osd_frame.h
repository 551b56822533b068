#pragma once
// The head of an on-screen-display frame (frame type 9) of the live video:
// after the 16-byte media head come big-endian numbers and then XML text.
// The player only writes the head to the diagnostic log.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::player {

inline constexpr int k_osd_frame_type = 9;
// Media head (16) + plug id (2) + OSD id (2) + data type (4) + start (8) +
// end (8): a shorter frame has no complete head and is not read.
inline constexpr std::size_t k_osd_head_bytes = 40;

struct osd_head_t {
    uint16_t plug_id;
    uint16_t osd_id;
    uint32_t data_type;
    int64_t start_time;  // the first four bytes of the 8-byte field
    int64_t end_time;
};

// Nothing for a frame shorter than k_osd_head_bytes (or without data).
std::optional<osd_head_t> read_osd_head(const uint8_t* data, std::size_t length);

// The diagnostic log line of a head.
std::string osd_log_text(const osd_head_t& head);

}  // namespace qv::player
