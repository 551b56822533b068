/*
 * Table-driven CRC-8: each table entry is its index shifted through eight reflected polynomial
 * steps. Each input byte, XORed with the running CRC, indexes the table, and empty input gives 0.
 */
#include "crc8.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> make_table() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint8_t>((c >> 1) ^ 0x8C) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto k_table = make_table();

}  // namespace

uint8_t audp_crc8(const uint8_t* data, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = k_table[crc ^ data[i]];
    return crc;
}
