#pragma once
// Reading the fields of the web service's records in assertions.

#include <cstring>
#include <string>

namespace websvc_test {

// Packed record fields are read by value: their addresses may be misaligned.
template <class T>
T val(T v) {
    return v;
}

// A fixed text field, up to its NUL or its size.
inline std::string field(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

// A text that may be null.
inline std::string str(const char* text) {
    return text ? text : "(null)";
}

}  // namespace websvc_test
