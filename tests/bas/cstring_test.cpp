/*
 * Table-driven checks of the C string helpers: length, integer and double formatting into a caller
 * buffer, parsing with a length limit, and a case-insensitive compare. Each buffer is first filled
 * with kFill, so any byte a call should not have written is still visible afterwards.
 * ExpectWritten checks either the written text plus the byte just past it, or that nothing was
 * touched at all.
 */
#include "bas/cstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Marks bytes no call has written; never part of any expected text.
constexpr char kFill = '#';

// True when no byte of the area was written.
bool Untouched(const char* area, int size) {
    for (int i = 0; i < size; ++i) {
        if (area[i] != kFill) return false;
    }
    return true;
}

// A conversion writes its text and stops at the length it reports, or
// (text == nullptr) writes nothing at all.
void ExpectWritten(const char* area, int size, int32_t result, const char* text) {
    if (text == nullptr) {
        EXPECT_TRUE(Untouched(area, size));
    } else {
        EXPECT_STREQ(area, text);
        EXPECT_EQ(area[result], kFill) << "wrote past the needed size";
    }
}

TEST(CstringTest, Length) {
    EXPECT_EQ(cstring_length(""), 0);
    EXPECT_EQ(cstring_length("abc"), 3);
    // Counting stops at the first null even when bytes follow it.
    EXPECT_EQ(cstring_length("ab\0cd"), 2);
    EXPECT_EQ(cstring_length(nullptr), 0);
}

struct IntegerCase {
    int64_t value;
    bool wide;  // cstring_from_long rather than cstring_from_int
    bool null_out;
    int32_t size;
    int32_t radix;
    int32_t result;
    const char* text;  // nullptr: nothing may be written
};

TEST(CstringTest, FromIntegerTable) {
    // INT64_MIN in base 2 is "-1" followed by 63 zeros: 65 characters, so with the null the result
    // is 66.
    const std::string int64_min_binary = "-1" + std::string(63, '0');
    // Negative results are minus the size the text needs, given when out is null or size is too
    // small: "-5" needs 3, so size 2 gives -3 and a null out for 0 gives -2. Zero means the call
    // wrote nothing and reported no size, as with radix 8 here.
    const IntegerCase cases[] = {
        {0, false, false, 8, 10, 2, "0"},
        {0, false, true, 8, 10, -2, nullptr},
        {255, false, false, 8, 16, 3, "FF"},
        {-255, false, false, 8, 16, 4, "-FF"},
        {255, false, false, 8, 8, 0, nullptr},
        {5, false, false, 8, 2, 4, "101"},
        {-5, false, false, 2, 10, -3, nullptr},
        {123, false, false, 2, 10, -4, nullptr},
        {123, false, false, 4, 10, 4, "123"},
        {123, false, false, 0, 10, -4, nullptr},
        {123, false, false, -1, 10, -4, nullptr},
        {INT32_MIN, false, false, 12, 10, 12, "-2147483648"},
        {INT32_MIN, false, false, 11, 10, -12, nullptr},
        {INT32_MIN, false, false, 15, 16, 10, "-80000000"},
        {INT32_MAX, false, false, 15, 10, 11, "2147483647"},
        {1000000000000, true, false, 25, 10, 14, "1000000000000"},
        {INT64_MIN, true, false, 25, 10, 21, "-9223372036854775808"},
        {INT64_MIN, true, false, 70, 2, 66, int64_min_binary.c_str()},
        {INT64_MAX, true, false, 25, 16, 17, "7FFFFFFFFFFFFFFF"},
        {-1, true, false, 25, 8, 0, nullptr},
        {-1, true, true, 25, 10, -3, nullptr},
    };
    for (const IntegerCase& c : cases) {
        // 80 bytes holds the longest expected text, 66 bytes, with room for the kFill check after
        // it.
        char area[80];
        std::fill(std::begin(area), std::end(area), kFill);
        // A null out still leaves area to be checked, which must then be wholly untouched.
        char* out = c.null_out ? nullptr : area;
        const int32_t result =
            c.wide ? cstring_from_long(c.value, out, c.size, c.radix)
                   : cstring_from_int(static_cast<int32_t>(c.value), out, c.size, c.radix);
        SCOPED_TRACE(::testing::Message()
                     << "value " << c.value << " size " << c.size << " radix " << c.radix);
        EXPECT_EQ(result, c.result);
        ExpectWritten(area, sizeof area, result, c.text);
    }
}

struct DoubleCase {
    double value;
    int32_t decimals;
    int32_t size;
    int32_t result;
    const char* text;  // nullptr: nothing may be written
};

TEST(CstringTest, FromDoubleTable) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Results follow the integer rule: length plus null, minus the needed size when too small
    // ("123.00" needs 7), and 0 for NaN, infinities, values at or beyond 2^63, and decimals or
    // sizes out of range. With 0 decimals the point is still written, as in "3.".
    const DoubleCase cases[] = {
        {3.14159, 2, 16, 5, "3.14"},
        {-0.5, 1, 16, 5, "-0.5"},
        {2.999, 2, 16, 5, "2.99"},  // truncated, not rounded
        {3.0, 0, 16, 3, "3."},
        {-3.75, 1, 16, 5, "-3.7"},
        {0.25, 10, 30, 13, "0.2500000000"},
        // The largest double below 1 must give nines and no carry into the integer part.
        {0.99999999999999989, 2, 16, 5, "0.99"},
        {123.0, 2, 6, -7, nullptr},
        {123.0, 2, 7, 7, "123.00"},
        // Integer parts beyond 32 bits.
        {5e9, 1, 30, 13, "5000000000.0"},
        {-5e9, 0, 30, 13, "-5000000000."},
        {-9223372036854775808.0, 0, 30, 22, "-9223372036854775808."},
        {9223372036854775808.0, 0, 30, 0, nullptr},
        {kNan, 2, 30, 0, nullptr},
        {kInf, 2, 30, 0, nullptr},
        {-kInf, 2, 30, 0, nullptr},
        {1.5, -1, 30, 0, nullptr},
        {1.5, 1, 0, 0, nullptr},
        {1.5, INT32_MAX, 30, 0, nullptr},
    };
    for (const DoubleCase& c : cases) {
        char area[40];
        std::fill(std::begin(area), std::end(area), kFill);
        // The buffer comes first here and the value last, unlike the integer calls.
        const int32_t result = cstring_from_double(area, c.size, c.decimals, c.value);
        SCOPED_TRACE(::testing::Message()
                     << "value " << c.value << " decimals " << c.decimals << " size " << c.size);
        EXPECT_EQ(result, c.result);
        ExpectWritten(area, sizeof area, result, c.text);
    }
    // A null buffer gives 0 here, where the integer forms report a negative size.
    EXPECT_EQ(cstring_from_double(nullptr, 30, 2, 1.5), 0);
}

struct ParseCase {
    std::string text;
    int32_t length;
    int32_t as_int;
    double as_real;
};

TEST(CstringTest, ToNumberTable) {
    // Only "123" of the digits lies within the first 100 bytes.
    const std::string long_text = std::string(97, '0') + "123456789";
    const ParseCase cases[] = {
        {"123", 3, 123, 123.0},
        {"  -42abc", 8, -42, -42.0},
        {"123", 2, 12, 12.0},
        {"abc", 3, 0, 0.0},
        {"123", 0, 0, 0.0},
        {"123", -1, 0, 0.0},
        {long_text, 200, 123, 123.0},
        {std::string(150, '7'), 150, INT32_MAX, 7.7777777777777777e99},
        {"-99999999999", 12, INT32_MIN, -99999999999.0},
        {"3.5e2", 5, 3, 350.0},
        {std::string("12\0 34", 6), 6, 12, 12.0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text " << c.text << " length " << c.length);
        EXPECT_EQ(cstring_toint(c.text.c_str(), c.length), c.as_int);
        EXPECT_DOUBLE_EQ(cstring_toreal(c.text.c_str(), c.length), c.as_real);
    }
    EXPECT_EQ(cstring_toint(nullptr, 5), 0);
    EXPECT_EQ(cstring_toreal(nullptr, 5), 0.0);
}

struct CompareCase {
    const char* a;
    int32_t a_length;
    const char* b;
    int32_t b_length;
    int32_t result;
};

TEST(CstringTest, CompareNocaseTable) {
    // Unequal lengths decide by length alone, giving -1 or 1; equal lengths give the difference of
    // the first unequal bytes after lowering case, so "abc" against "ABD" is 'c' - 'd' = -1.
    const CompareCase cases[] = {
        {"ABCD", 4, "abcd", 4, 0},
        {"zzz", 3, "aaaa", 4, -1},  // shorter first, whatever the
                                    // bytes
        {"aaaa", 4, "zzz", 3, 1},
        {"abcX", 3, "ABCy", 3, 0},  // only the first length bytes
                                    // count
        {"abc", 3, "ABD", 3, 'c' - 'd'},
        {"B", 1, "a", 1, 'b' - 'a'},
        {"", 0, "", 0, 0},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(cstring_compare_nocase(c.a, c.a_length, c.b, c.b_length), c.result)
            << c.a << " vs " << c.b;
    }
}

}  // namespace
