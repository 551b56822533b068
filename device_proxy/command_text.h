#pragma once
// What the device commands share for their XML bodies: request documents
// built and encoded with their terminating NUL, reply bodies gathered into one
// text, and texts copied into fixed fields without ever leaving a field
// unterminated.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bas/buffer.h"
#include "bas/cxml.h"
#include "bas/mem.h"
#include "bas/retained.h"

namespace device_text {

// A new request document: root "Message" declared with version 1.0 and
// encoding utf-8; the cursor is on the root.
void new_message(CXml& xml);
// A child of the cursor holding text (empty text for null), cursor back on
// the parent.
void add_child(CXml& xml, const char* name, const char* text);
void add_child(CXml& xml, const char* name, int64_t value);

// The encoded document with its NUL, owned by the buffer; *length counts the
// NUL. An empty buffer (length 0) when the document cannot be printed.
retained<buffer*> encode_body(const CXml& xml, uint32_t* length);

// Every byte of a body, gathered: a body need not arrive as one piece, nor
// with the port's NUL behind it.
std::string body_text(buffer* body);

// A text of a caller's fixed field: at most N - 1 characters, so a field
// filled to its last byte without a terminator is still read within bounds.
template <std::size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N - 1));
}

// Copies a text handed out by the XML cursor into a field, cut to N - 1
// characters, and frees it. The rest of the field is left as it was (the
// records start zeroed).
template <std::size_t N>
void take_text(char (&field)[N], char* text) {
    if (!text) return;
    const std::size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
    mem_free(text);
}

// The cursor moved to the named child of the root; false when absent.
bool at_root_child(CXml& xml, const char* name);

}  // namespace device_text
