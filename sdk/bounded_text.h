#pragma once
// Copies between fixed text fields whose source need not be terminated: at
// most the destination's width less one, then a terminator, so a text can
// never run into the next field.

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sdk {

template <std::size_t M, std::size_t N>
void put_text(char (&field)[M], const char (&source)[N]) {
    const std::size_t n = std::min(strnlen(source, N), M - 1);
    std::memcpy(field, source, n);
    field[n] = 0;
}

}  // namespace sdk
