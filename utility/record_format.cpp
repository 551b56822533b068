/*
 * Finds the first " v" pair among at most 32 leading bytes and reads the byte after it as the
 * version digit.
 */
#include "utility/record_format.h"

using namespace utility::record_format;

int probe_record_version(const void* first_bytes, size_t length) {
    if (!first_bytes) return -1;
    const auto* b = static_cast<const unsigned char*>(first_bytes);
    const size_t n = length < k_probe_size ? length : k_probe_size;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (b[i] != ' ' || b[i + 1] != 'v') continue;
        // A pair at the very end leaves no digit to read.
        if (i + 2 >= n) return -1;
        const unsigned char digit = b[i + 2];
        return digit >= '0' && digit <= '9' ? digit - '0' : -1;
    }
    return -1;
}
