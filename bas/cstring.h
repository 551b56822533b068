#pragma once
// Conversions between NUL-terminated byte texts and numbers, used by the web
// service transport and the XML document object. They hold no state and
// allocate nothing: callers supply the output area.

#include <cstdint>

// Bytes before the terminating NUL; 0 for a null text.
int64_t cstring_length(const char* text);

// Value of the first min(length, 100) bytes read as a decimal number (leading
// blanks, optional sign, digits; the real form also a fraction and exponent).
// Text that does not start with a number, or a length of 0 or less, gives 0.
// An integer too large for 32 bits is clamped to the nearest limit.
int32_t cstring_toint(const char* text, int32_t length);
double cstring_toreal(const char* text, int32_t length);

// A shorter text sorts first whatever its bytes; equal lengths compare the
// bytes with ASCII letters folded to lower case.
int32_t cstring_compare_nocase(const char* a, int32_t a_length, const char* b, int32_t b_length);

// Writes value in radix 2, 10 or 16 (capital letters above 9) with the NUL and
// returns the bytes written. Any other radix gives 0. When out is null or size
// is too small, nothing is written and minus the needed size is returned, so a
// caller can ask with a null buffer first and allocate.
int32_t cstring_from_int(int32_t value, char* out, int32_t size, int32_t radix);
int32_t cstring_from_long(int64_t value, char* out, int32_t size, int32_t radix);

// Writes value in decimal with exactly `decimals` digits after the point,
// truncated, not rounded ("3." for 0 decimals), and returns the bytes written.
// Too small a buffer gives minus the needed size. Gives 0 and writes nothing
// for a null buffer, size <= 0, negative decimals, NaN, infinity, a value whose
// integer part does not fit 64 bits, or a text longer than any int32 size.
int32_t cstring_from_double(char* out, int32_t size, int32_t decimals, double value);
