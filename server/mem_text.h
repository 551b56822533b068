#pragma once
// Owner of a text from the SDK allocation (CXml::get_string, CXml::encode,
// mem_strdup): freed with mem_free when the owner goes.

#include <memory>

#include "bas/mem.h"

struct mem_text_deleter {
    void operator()(char* p) const { mem_free(p); }
};
using mem_text_t = std::unique_ptr<char, mem_text_deleter>;

// Frees old and answers fresh, for replacing an owned text field:
//   record.Name = swap_text(record.Name, fresh);
// Fields of packed records are read and written by value, never bound to a
// reference (their addresses may be misaligned).
inline char* swap_text(char* old, char* fresh) {
    if (old) mem_free(old);
    return fresh;
}
