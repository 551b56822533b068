#pragma once
// Splits an input into reads of 1 to max bytes, as a socket may deliver it.
// The sizes come from a small generator seeded by the input itself, so that
// a corpus file replays the same split every time: the seed corpora depend
// on this exact sequence, so it must not change.

#include <algorithm>
#include <cstddef>
#include <cstdint>

class read_sizes_t {
public:
    read_sizes_t(uint32_t seed, std::size_t max) : state_(seed * 2654435761u + 1), max_(max) {}

    // Size of the next read when left bytes remain.
    std::size_t next(std::size_t left) {
        state_ = state_ * 1103515245u + 12345u;
        return std::min<std::size_t>(left, 1 + (state_ >> 16) % max_);
    }

private:
    uint32_t state_;
    std::size_t max_;
};
