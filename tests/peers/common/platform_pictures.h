#pragma once
// The simulated platform's pictures: alarm snapshots and patrol pictures,
// served by "GET /pictures/<name>.png" on the platform's own port. Each is
// drawn from its name (a colour of its kind, stripes, and the digits of the
// name in large type), so every record shows a picture of its own, and
// written as a PNG by hand (stored deflate blocks, no compression library).
// Records name their picture by a path ("/pictures/alarm-a1.png"); replies
// turn it into an address on the address and port the client reached.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "platform_reply.h"

namespace platform {

namespace picture_detail {

inline uint32_t crc32(const std::string& bytes) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

inline void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

inline void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type) + data;
    png += typed;
    put32(png, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline std::string zlib_stored(const std::string& raw) {
    std::string z = "\x78\x01";
    constexpr std::size_t block = 65535;
    for (std::size_t at = 0; at == 0 || at < raw.size(); at += block) {
        const std::size_t n = std::min(block, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xff);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xff);
        z += static_cast<char>((~n >> 8) & 0xff);
        z.append(raw, at, n);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

// 8-bit RGB rows, width * 3 bytes each.
inline std::string png_rgb(int width, int height, const std::string& pixels) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
    chunk(png, "IHDR", header);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw.append(pixels, static_cast<std::size_t>(y) * width * 3,
                   static_cast<std::size_t>(width) * 3);
    }
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    return png;
}

// Digits 0-9 as 3 x 5 cells.
inline bool digit_cell(int digit, int x, int y) {
    static const char* const glyphs[10] = {"111101101101111", "010110010010111", "111001111100111",
                                           "111001111001111", "101101111001001", "111100111001111",
                                           "111100111101111", "111001001001001", "111101111101111",
                                           "111101111001111"};
    return glyphs[digit][y * 3 + x] == '1';
}

}  // namespace picture_detail

// True for a picture name this platform serves: letters, digits, '-' and '_'.
inline bool picture_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The PNG of a picture name: alarm pictures in warm colours, the others in
// cool ones, the hue moving with the name's number, which is drawn large.
inline std::string picture_png(const std::string& name) {
    using namespace picture_detail;
    constexpr int width = 160, height = 120;
    std::string digits;
    for (char c : name)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() > 4) digits = digits.substr(digits.size() - 4);
    const int number = digits.empty() ? 0 : std::stoi(digits);
    const bool alarm = name.rfind("alarm", 0) == 0;
    static const uint8_t warm[][3] = {
        {200, 70, 60}, {220, 130, 40}, {180, 60, 130}, {200, 160, 40}};
    static const uint8_t cool[][3] = {
        {50, 120, 200}, {40, 160, 120}, {90, 80, 190}, {30, 150, 170}};
    const uint8_t* base = alarm ? warm[number % 4] : cool[number % 4];
    constexpr int cell = 8;  // one glyph cell, in pixels
    const int text_w = static_cast<int>(digits.size()) * 4 * cell - cell;
    const int left = (width - text_w) / 2, top = (height - 5 * cell) / 2;
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((x + y) / 12) % 2 == 0;
            int shade = stripe ? 0 : 30;
            bool ink = false;
            const int gx = (x - left) / cell, gy = (y - top) / cell;
            if (x >= left && y >= top && gy < 5 && gx < static_cast<int>(digits.size()) * 4) {
                const int glyph = gx / 4, column = gx % 4;
                ink = column < 3 && digit_cell(digits[glyph] - '0', column, gy);
            }
            for (int k = 0; k < 3; ++k)
                pixels += static_cast<char>(ink ? 255 : std::max(0, base[k] - shade));
        }
    return png_rgb(width, height, pixels);
}

// The picture name of a "/pictures/<name>.png" or ".jpg" path; nullopt for
// any other path.
inline std::optional<std::string> picture_name_of(const std::string& path) {
    const std::string prefix = "/pictures/";
    if (path.rfind(prefix, 0) != 0 || path.size() < prefix.size() + 5) return std::nullopt;
    const std::string suffix = path.substr(path.size() - 4);
    if (suffix != ".png" && suffix != ".jpg") return std::nullopt;
    const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - 4);
    if (!picture_name_ok(name)) return std::nullopt;
    return name;
}

// The type of picture bytes by their first bytes.
inline std::string picture_type(const std::string& bytes) {
    return bytes.rfind("\xff\xd8", 0) == 0 ? "image/jpeg" : "image/png";
}

// Standard base64 (padding and line breaks allowed); nullopt when broken.
inline std::optional<std::string> base64_decode(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == '\r' || c == '\n')
            continue;
        else
            return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

// Gives a record a picture address: the path of its own picture when it
// names none, and a path made an address on host ("address:port" where the
// client reached the platform). Addresses given in full stay as they are.
inline void address_picture(ptree& record, const std::string& name, const std::string& host) {
    auto url = record.get_optional<std::string>("ImageUrl");
    if (!url) {
        std::string clean;
        for (char c : name)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') clean += c;
        url = "/pictures/" + clean + ".png";
        // Next to the record's ID, where the platform puts it.
        auto at = record.find("ID");
        auto pos = at == record.not_found() ? record.end() : std::next(record.to_iterator(at));
        record.insert(pos, {"ImageUrl", ptree(*url)});
    }
    if (!host.empty() && !url->empty() && url->front() == '/')
        record.put("ImageUrl", "http://" + host + *url);
}

}  // namespace platform
