#pragma once
// The device protocol as the simulated camera speaks it, written from the wire
// format alone: big-endian headers of 12 bytes (version 1: command, length,
// status) or 16 bytes (version 2: and serial), then the body, and the media
// framing of a stream. Plain POSIX; nothing of the client's own code.

#include <netinet/tcp.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "login_wire.h"

namespace device_wire {

inline constexpr uint32_t k_reply_bit = 0x80000000u;
inline constexpr uint32_t k_login_command = 1549;
// Anything larger is not a message this peer will read.
inline constexpr uint32_t k_max_body = 0x1000000u;

// The socket helpers every peer shares.
using login_wire::get_be32;
using login_wire::hex;
using login_wire::log_t;
using login_wire::read_exact;
using login_wire::write_all;
using login_wire::xml_field;

// A loopback listener on port (0: any); the bound port goes to *bound.
inline int listen_loopback(uint16_t port, uint16_t* bound) {
    return login_wire::listen_loopback(port, login_wire::k_backlog, bound);
}

inline void put_be32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

inline void put_le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct header_t {
    uint32_t command = 0;
    uint32_t length = 0;
    uint32_t status = 0;
    uint32_t serial = 0;
};

inline int header_size(int version) {
    return version == 2 ? 16 : 12;
}

// Header bytes as the given version writes them.
inline std::string encode(const header_t& h, int version) {
    std::string out;
    put_be32(out, h.command);
    put_be32(out, h.length);
    put_be32(out, h.status);
    if (version == 2) put_be32(out, h.serial);
    return out;
}

// Reads one header of the version; false at the end of the stream.
inline bool read_header(int fd, int version, header_t& h) {
    unsigned char raw[16] = {};
    if (!read_exact(fd, raw, static_cast<std::size_t>(header_size(version)))) return false;
    h.command = get_be32(raw);
    h.length = get_be32(raw + 4);
    h.status = get_be32(raw + 8);
    h.serial = version == 2 ? get_be32(raw + 12) : 0;
    return true;
}

// The 16-byte media head in front of every frame of a version-2 stream,
// little-endian: channel, source, stream type, frame type (u16 each), then
// the time in milliseconds (u64).
inline std::string media_head(uint16_t channel, uint16_t source, uint16_t stream_type,
                              uint16_t frame_type, uint64_t time_ms) {
    std::string out;
    put_le(out, channel, 2);
    put_le(out, source, 2);
    put_le(out, stream_type, 2);
    put_le(out, frame_type, 2);
    put_le(out, time_ms, 8);
    return out;
}

inline bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// One coded picture of an H.264 Annex-B stream and whether it starts a
// group (an IDR picture).
struct access_unit {
    std::string bytes;
    bool key = false;
};

// Cuts an Annex-B stream into access units: a unit ends where an access
// unit delimiter, a parameter set or SEI follows a picture's slices, or where
// a slice starts a new picture (first_mb_in_slice 0, whose Exp-Golomb code
// is a single 1 bit).
inline std::vector<access_unit> access_units(const std::string& stream) {
    struct nal {
        std::size_t start;  // of its start code
        std::size_t payload;
    };
    std::vector<nal> nals;
    for (std::size_t i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            const std::size_t start = (i > 0 && stream[i - 1] == 0) ? i - 1 : i;
            nals.push_back(nal{start, i + 3});
            i += 2;
        }
    }
    std::vector<access_unit> units;
    access_unit current;
    bool has_slice = false;
    for (std::size_t k = 0; k < nals.size(); ++k) {
        const std::size_t end = k + 1 < nals.size() ? nals[k + 1].start : stream.size();
        if (nals[k].payload >= end) continue;
        const int type = static_cast<unsigned char>(stream[nals[k].payload]) & 0x1F;
        const bool slice = type == 1 || type == 5;
        const bool first_mb_zero =
            slice && nals[k].payload + 1 < end &&
            (static_cast<unsigned char>(stream[nals[k].payload + 1]) & 0x80) != 0;
        const bool starts_unit =
            has_slice && ((type >= 6 && type <= 9) || (slice && first_mb_zero));
        if (starts_unit) {
            units.push_back(current);
            current = access_unit();
            has_slice = false;
        }
        current.bytes.append(stream, nals[k].start, end - nals[k].start);
        if (type == 5) current.key = true;
        has_slice = has_slice || slice;
    }
    if (!current.bytes.empty()) units.push_back(current);
    return units;
}

}  // namespace device_wire
