/*
 * Packs bits into bytes as they arrive, keeps whole bytes in a ring and unpacks them one bit at a
 * time. The unfinished partial byte is readable too, so a short tail is not stranded. Putting 1,
 * 0, 1 leaves partial 0xA0; reading shifts it down to 0b101 and hands back 1, 0, 1.
 */
#include "bit_fifo.h"

#include <cstring>

void bit_fifo_reset(bit_fifo_t* fifo) {
    std::memset(fifo, 0, sizeof(*fifo));
}

int bit_fifo_put(bit_fifo_t* fifo, int n, uint32_t value) {
    for (int i = 0; i < n; ++i) {
        const uint8_t bit = (value >> i) & 1u;
        // Each bit enters at bit 7 and pushes older ones down, so after eight puts the first bit
        // sits at bit 0.
        fifo->partial = static_cast<uint8_t>((fifo->partial >> 1) | (bit << 7));
        if (++fifo->partial_bits < 8) continue;
        const uint32_t next = (fifo->write_index + 1) % k_bit_fifo_ring;
        if (next == fifo->read_index) {
            // Keep the seven bits already in place; the eighth is lost.
            fifo->partial = static_cast<uint8_t>(fifo->partial << 1);
            fifo->partial_bits = 7;
            // The remaining bits of value are not put.
            return 1;
        }
        fifo->ring[fifo->write_index] = fifo->partial;
        fifo->write_index = next;
        fifo->partial = 0;
        fifo->partial_bits = 0;
    }
    return 0;
}

namespace {

// Loads the next byte to take apart: a whole byte of the ring, else the
// partial byte's bits moved down to bit 0.
bool load_read_byte(bit_fifo_t* fifo) {
    if (fifo->read_index != fifo->write_index) {
        fifo->read_byte = fifo->ring[fifo->read_index];
        fifo->read_index = (fifo->read_index + 1) % k_bit_fifo_ring;
        fifo->read_bits = 8;
        return true;
    }
    if (fifo->partial_bits == 0) return false;
    fifo->read_byte = static_cast<uint8_t>(fifo->partial >> (8 - fifo->partial_bits));
    fifo->read_bits = fifo->partial_bits;
    fifo->partial = 0;
    fifo->partial_bits = 0;
    return true;
}

}  // namespace

int bit_fifo_get(bit_fifo_t* fifo, int n, uint32_t* value) {
    uint32_t result = 0;
    for (int i = 0; i < n; ++i) {
        // A byte is loaded only when the current one is used up. On running empty, the bits
        // already taken in this call are not put back.
        if (fifo->read_bits == 0 && !load_read_byte(fifo)) return 1;
        result |= static_cast<uint32_t>(fifo->read_byte & 1u) << i;
        fifo->read_byte = static_cast<uint8_t>(fifo->read_byte >> 1);
        --fifo->read_bits;
    }
    *value = result;
    return 0;
}

bool bit_fifo_is_empty(const bit_fifo_t* fifo) {
    // Bits can sit in the ring, in partial and in read_byte, and all three must be empty.
    return fifo->read_index == fifo->write_index && fifo->partial_bits == 0 && fifo->read_bits == 0;
}
