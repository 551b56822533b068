/*
 * Computes the MD5 digest of a byte buffer and renders it as text. digest pads a copy of the
 * input, runs each 64-byte block through 64 steps that mix four 32-bit words, and adds each
 * block's result into the running state. hex_digest calls digest and turns the 16 bytes into
 * lowercase hex. Both work only on their arguments and local constant tables, so no state carries
 * over between calls.
 */
#pragma once
// A small MD5 (RFC 1321) for the simulated peers and the tests, written apart
// from the client's own digest so that a fault in one cannot hide in the other.

#include <cstdint>
#include <cstring>
#include <string>

namespace peer_md5 {

// c comes only from s, whose values lie between 4 and 23, so neither shift amount reaches 32.
inline uint32_t rotl(uint32_t x, int c) {
    return (x << c) | (x >> (32 - c));
}

// The 16 digest bytes of data.
inline void digest(const void* data, std::size_t size, unsigned char out[16]) {
    static const int s[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    // K[i] = floor(abs(sin(i + 1)) * 2^32), as the RFC's table gives them.
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};

    // Message, 0x80, zeros up to 56 mod 64, then the bit length little-endian.
    std::string msg(static_cast<const char*>(data), size);
    // Padding example: 3 bytes become 4 with 0x80, zeros bring them to 56, and the 8 length bytes
    // (24 bits) finish one 64-byte block; 56 input bytes reach 57 after 0x80, so they pad to 120
    // and end as two blocks.
    msg.push_back(static_cast<char>(0x80));
    while (msg.size() % 64 != 56) msg.push_back('\0');
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (int i = 0; i < 8; ++i) msg.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));

    uint32_t a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
    for (std::size_t off = 0; off < msg.size(); off += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(msg.data()) + off + 4 * i;
            // Words are read little-endian; p[3] is widened first because p[3] << 24 on a promoted
            // int could overflow into the sign bit.
            m[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
        uint32_t a = a0, b = b0, c = c0, d = d0;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // Each group of sixteen steps has its own mixing function and its own order of message
            // words, chosen through g.
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The four registers rotate one place per step, and only the new b takes the mixed
            // value.
            const uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + k[i] + m[g], s[i]);
            a = t;
        }
        // Adding rather than assigning chains the blocks, so each block's result depends on every
        // block before it.
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    const uint32_t words[4] = {a0, b0, c0, d0};
    // Each word goes out least significant byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(words[i] >> (8 * j));
}

// 32 lower-case hexadecimal characters.
inline std::string hex_digest(const std::string& data) {
    unsigned char d[16];
    digest(data.data(), data.size(), d);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // High nibble first, so 16 bytes give 32 characters.
    for (unsigned char b : d) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

}  // namespace peer_md5
