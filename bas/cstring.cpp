#include "bas/cstring.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Numbers in this system's texts are short; bounding the read keeps the copy
// on the stack and stops a missing terminator from running on.
constexpr int32_t kMaxNumberText = 100;

// Radix 2 of a 64-bit magnitude is the longest: 64 digits.
constexpr int kMaxDigits = 64;

// Copies at most kMaxNumberText bytes of text, stopping at its NUL, into area.
// Returns false when there is nothing to read.
bool CopyNumberText(const char* text, int32_t length, char (&area)[kMaxNumberText + 1]) {
    if (text == nullptr || length <= 0) return false;
    const int32_t limit = length < kMaxNumberText ? length : kMaxNumberText;
    int32_t n = 0;
    while (n < limit && text[n] != '\0') {
        area[n] = text[n];
        ++n;
    }
    area[n] = '\0';
    return true;
}

bool RadixAccepted(int32_t radix) {
    return radix == 2 || radix == 10 || radix == 16;
}

int CountDigits(uint64_t magnitude, uint32_t radix) {
    int digits = 1;
    while (magnitude >= radix) {
        magnitude /= radix;
        ++digits;
    }
    return digits;
}

// Writes the digits of magnitude, most significant first, without a NUL.
// Returns the position after the last digit.
char* WriteDigits(char* out, uint64_t magnitude, uint32_t radix) {
    char reversed[kMaxDigits];
    int n = 0;
    do {
        reversed[n++] = "0123456789ABCDEF"[magnitude % radix];
        magnitude /= radix;
    } while (magnitude != 0);
    while (n > 0) *out++ = reversed[--n];
    return out;
}

// Negating in unsigned arithmetic keeps the most negative value whole.
uint64_t Magnitude(int64_t value) {
    const uint64_t bits = static_cast<uint64_t>(value);
    return value < 0 ? ~bits + 1 : bits;
}

int32_t FromInteger(int64_t value, char* out, int32_t size, int32_t radix) {
    if (!RadixAccepted(radix)) return 0;
    const uint64_t magnitude = Magnitude(value);
    const bool negative = value < 0;
    const int32_t needed =
        CountDigits(magnitude, static_cast<uint32_t>(radix)) + (negative ? 1 : 0) + 1;
    if (out == nullptr || size <= 0 || size < needed) return -needed;
    char* p = out;
    if (negative) *p++ = '-';
    p = WriteDigits(p, magnitude, static_cast<uint32_t>(radix));
    *p = '\0';
    return needed;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int64_t cstring_length(const char* text) {
    return text == nullptr ? 0 : static_cast<int64_t>(std::strlen(text));
}

int32_t cstring_toint(const char* text, int32_t length) {
    char area[kMaxNumberText + 1];
    if (!CopyNumberText(text, length, area)) return 0;
    // strtol rather than atoi: atoi's result is undefined once the digits
    // overflow, and 100 digits easily do.
    const long value = std::strtol(area, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

double cstring_toreal(const char* text, int32_t length) {
    char area[kMaxNumberText + 1];
    if (!CopyNumberText(text, length, area)) return 0.0;
    return std::strtod(area, nullptr);
}

int32_t cstring_compare_nocase(const char* a, int32_t a_length, const char* b, int32_t b_length) {
    if (a_length < b_length) return -1;
    if (a_length > b_length) return 1;
    for (int32_t i = 0; i < a_length; ++i) {
        const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        if (ca == '\0') break;
    }
    return 0;
}

int32_t cstring_from_int(int32_t value, char* out, int32_t size, int32_t radix) {
    return FromInteger(value, out, size, radix);
}

int32_t cstring_from_long(int64_t value, char* out, int32_t size, int32_t radix) {
    return FromInteger(value, out, size, radix);
}

int32_t cstring_from_double(char* out, int32_t size, int32_t decimals, double value) {
    if (out == nullptr || size <= 0 || decimals < 0) return 0;
    // 2^63: the integer part must fit a 64-bit integer. NaN fails both tests.
    constexpr double kTwoPow63 = 9223372036854775808.0;
    if (!(value >= -kTwoPow63 && value < kTwoPow63)) return 0;

    const bool negative = value < 0;
    const double magnitude = negative ? -value : value;
    const auto integer_part = static_cast<uint64_t>(magnitude);
    const int64_t needed =
        int64_t{negative ? 1 : 0} + CountDigits(integer_part, 10) + 1 + int64_t{decimals} + 1;
    if (needed > std::numeric_limits<int32_t>::max()) return 0;
    if (size < needed) return static_cast<int32_t>(-needed);

    char* p = out;
    if (negative) *p++ = '-';
    p = WriteDigits(p, integer_part, 10);
    *p++ = '.';
    double fraction = magnitude - static_cast<double>(integer_part);
    for (int32_t i = 0; i < decimals; ++i) {
        fraction *= 10.0;
        const int digit = static_cast<int>(fraction);
        *p++ = static_cast<char>('0' + digit);
        fraction -= digit;
    }
    *p = '\0';
    return static_cast<int32_t>(needed);
}
