#pragma once
// Reading the fields of the web service's records in assertions.

#include <cstring>
#include <string>

#include "tests/support/packed_value.h"

namespace websvc_test {

using qv_test::val;

// A fixed text field, up to its NUL or its size.
inline std::string field(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

// A text that may be null.
inline std::string str(const char* text) {
    return text ? text : "(null)";
}

}  // namespace websvc_test
