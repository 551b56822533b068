#pragma once
// A FIFO of bits between the tone encoder's byte entries and its symbols:
// bits go in least significant first and come out in the same order, the
// first bit put becoming bit 0 of what is taken.

#include <cstdint>

// The ring is full when (write + 1) mod size equals read: at most 511 whole
// bytes plus the partial byte.
inline constexpr uint32_t k_bit_fifo_ring = 512;

struct bit_fifo_t {
    uint8_t partial;       // bits being assembled, the newest at the top
    uint8_t partial_bits;  // bits in partial
    uint8_t read_byte;     // the byte being taken apart
    uint8_t read_bits;     // bits left in read_byte
    uint32_t write_index;
    uint32_t read_index;
    uint8_t ring[k_bit_fifo_ring];
};

void bit_fifo_reset(bit_fifo_t* fifo);
// Appends the n low bits of value; 1 when the ring filled up first.
int bit_fifo_put(bit_fifo_t* fifo, int n, uint32_t value);
// Takes the next n bits into *value; 1 (value untouched) when it ran empty.
int bit_fifo_get(bit_fifo_t* fifo, int n, uint32_t* value);
bool bit_fifo_is_empty(const bit_fifo_t* fifo);
