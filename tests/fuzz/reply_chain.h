#pragma once
// A fuzz input read as a chain of replies: each one a 2-byte big-endian
// length, then that many bytes (fewer where the input ends first).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_support {

inline std::vector<std::string> replies_of(const uint8_t* data, std::size_t size,
                                           std::size_t max_replies) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at + 2 <= size && out.size() < max_replies) {
        std::size_t n = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        at += 2;
        if (n > size - at) n = size - at;
        out.emplace_back(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    return out;
}

}  // namespace fuzz_support
