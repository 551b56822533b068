#pragma once
// Bytes of the ".qvv" local recording files: version 3 is written and read,
// versions 1 and 2 are only read. All integers are little-endian.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "record files are read and written by copying little-endian integers");

// Frame types stored in a version-3 record head.
enum _QV_V3_FRAME_TYPE : uint32_t {
    QV_V3_FRAME_VIDEO = 0,      // video frame that is not part of a key frame
    QV_V3_FRAME_KEY = 1,        // key frame, or its first piece
    QV_V3_FRAME_KEY_PIECE = 2,  // a further piece of the same key frame
    QV_V3_FRAME_AUDIO_5 = 5,
    QV_V3_FRAME_AUDIO_6 = 6,
    QV_V3_FRAME_OTHER = 9,  // readers accept it; the writer never produces it
};

// An index entry: the offset of a frame record from the end of the header.
using _QV_VIDEO_INDEX = uint32_t;

namespace utility::record_format {

inline constexpr char k_v3_magic[8] = {'q', 'v', 'v', ' ', 'v', '3', '.', '0'};

inline constexpr uint32_t k_v3_header_size = 224;
inline constexpr uint32_t k_v2_header_size = 224;
inline constexpr uint32_t k_v1_header_size = 256;

// Header fields shared by all versions (version 1 has no binary times).
inline constexpr uint32_t k_off_header_size = 32;
inline constexpr uint32_t k_off_video_format = 36;
inline constexpr uint32_t k_off_video_rate = 40;
inline constexpr uint32_t k_off_video_width = 44;
inline constexpr uint32_t k_off_video_height = 48;
inline constexpr uint32_t k_off_audio_format = 52;
inline constexpr uint32_t k_off_audio_channels = 56;
inline constexpr uint32_t k_off_audio_rate = 60;
inline constexpr uint32_t k_off_seconds = 64;
// Versions 2 and 3.
inline constexpr uint32_t k_off_start = 68;
inline constexpr uint32_t k_off_end = 76;
inline constexpr uint32_t k_off_record_type = 84;
inline constexpr uint32_t k_off_serial = 88;
inline constexpr uint32_t k_off_name = 156;
// Version 1: local-time texts "YYYY-MM-DD HH:MM:SS".
inline constexpr uint32_t k_v1_off_start_text = 68;
inline constexpr uint32_t k_v1_off_end_text = 92;
inline constexpr uint32_t k_v1_off_serial = 120;
inline constexpr uint32_t k_v1_off_name = 188;
inline constexpr uint32_t k_text_field_size = 68;

// Record heads: u32 type, u64 time (u32 in version 1), u32 length.
inline constexpr uint32_t k_v3_head_size = 16;
inline constexpr uint32_t k_v2_head_size = 16;
inline constexpr uint32_t k_v1_head_size = 12;
// Version-3 payloads are padded with zero bytes to this multiple.
inline constexpr uint32_t k_v3_alignment = 4;

// One index entry per stretch of this much stream time.
inline constexpr uint64_t k_index_interval_ms = 3000;

// Versions 1 and 2 may end with "qvv", 29 more bytes, and the u32 offset at
// which their frame data ends.
inline constexpr uint32_t k_end_block_size = 36;
inline constexpr uint32_t k_end_block_tag_size = 32;

// The version is read from this many leading bytes.
inline constexpr uint32_t k_probe_size = 32;

// Offsets and sizes in the files are 32-bit, so a file must stay below 4 GiB.
inline constexpr uint64_t k_max_file_size = 0xFFFFFFFFull;

// No camera stream delivers a coded frame anywhere near this size; a larger
// length in a file is damage, and the writer refuses such frames so that
// everything it writes can be read back.
inline constexpr uint32_t k_max_frame_bytes = 16u * 1024 * 1024;

// Bytes of an H.264 start code 00 00 00 01, read as a little-endian u32.
inline constexpr uint32_t k_start_code = 0x01000000;

inline uint32_t padded_length(uint32_t length) {
    return (length + (k_v3_alignment - 1)) & ~(k_v3_alignment - 1);
}

inline uint32_t load_u32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint64_t load_u64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store_u32(void* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}
inline void store_u64(void* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace utility::record_format

// The version digit of a record file from its first bytes: the character
// after the first " v" within the first 32 bytes, as a number 0 to 9; -1 when
// there is no such pair or no digit follows. Only 1, 2 and 3 name versions.
int probe_record_version(const void* first_bytes, size_t length);
