#pragma once
// Owner of a text from the SDK allocation (mem_strdup, the XML getters,
// time2string): freed with mem_free when the owner goes.

#include <memory>

#include "bas/mem.h"

struct mem_text_deleter {
    void operator()(char* p) const { mem_free(p); }
};
using mem_text_t = std::unique_ptr<char, mem_text_deleter>;
