#pragma once
// The SDK's memory functions. Memory that one part of the SDK hands to another
// (texts, encoded documents, wrapped receive buffers) comes from here and is
// given back with mem_free, so every part agrees on one allocator.

#include <cstdint>

void* mem_malloc(uint32_t n);
// n bytes set to zero. Exhausted memory aborts the process with a message:
// callers throughout the SDK rely on never receiving null.
void* mem_zalloc(uint32_t n);
void* mem_realloc(void* p, uint32_t n);
void mem_free(void* p);
// A zeroed block of strlen(text) + 1 bytes holding a copy of text.
char* mem_strdup(const char* text);
void* mem_copy(void* dst, const void* src, uint32_t n);
void* mem_zero(void* buffer, uint32_t n);
