#pragma once
// CRC-8/MAXIM (the 1-Wire CRC): polynomial x^8 + x^5 + x^4 + 1 reflected
// (0x8C), initial value 0, no final XOR. Both sound-wave messages carry it.

#include <cstddef>
#include <cstdint>

uint8_t audp_crc8(const uint8_t* data, size_t length);
