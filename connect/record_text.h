#pragma once
// Texts inside the fixed arrays of the login records. The records are copied
// byte for byte from callers that may have filled an array to the brim, so a
// copy that is going to be read as text is sealed first: its last byte
// becomes the terminator and no read can run past the array.

#include <cstddef>
#include <cstring>

// Copies text into field when it fits with its terminator; otherwise leaves
// field unchanged and returns false. Null counts as empty.
template <std::size_t N>
bool record_text_set(char (&field)[N], const char* text) {
    const char* t = text ? text : "";
    const std::size_t n = std::strlen(t);
    if (n >= N) return false;
    std::memcpy(field, t, n + 1);
    return true;
}

template <std::size_t N>
void record_text_seal(char (&field)[N]) {
    field[N - 1] = 0;
}

template <std::size_t N>
bool record_text_empty(const char (&field)[N]) {
    return field[0] == 0;
}
