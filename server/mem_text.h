#pragma once
// The text owner of the SDK allocation, and the swap of an owned field.

#include "bas/mem.h"
#include "bas/mem_text.h"

// Frees old and answers fresh, for replacing an owned text field:
//   record.Name = swap_text(record.Name, fresh);
// Fields of packed records are read and written by value, never bound to a
// reference (their addresses may be misaligned).
inline char* swap_text(char* old, char* fresh) {
    if (old) mem_free(old);
    return fresh;
}
