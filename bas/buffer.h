#pragma once
// Chained byte buffers. A message is a chain of blocks that point at bytes
// where they already lie (an encoded header, a body received into its own
// allocation) or at a whole nested buffer, so building, nesting and sending a
// message copies no payload. The socket gathers the pieces into one scatter
// write.
//
// Counts are atomic; everything else is used by one strand at a time.

#include <boost/container/small_vector.hpp>
#include <cstdint>

#include "bas/bio_base.h"

using block_free_fn = void (*)(void*);

// One link of a chain. Allocated zeroed and unconstructed, so it stays a plain
// record; it lives and dies with the buffer whose chain holds it.
struct block {
    static constexpr uint32_t k_bytes = 0;
    static constexpr uint32_t k_nested = 1;

    uint32_t kind;
    // Set on the block that lives inside its buffer's own allocation
    // (create_with_bytes): it is freed with the buffer, not on its own.
    uint32_t embedded;
    void* data;  // the bytes (k_bytes) or the nested buffer (k_nested)
    int32_t end;
    int32_t start;  // covers data + start up to data + end
    block_free_fn free_fn;
    void* free_arg;
    block* next;

    int32_t length() const { return end - start; }

    // A new unlinked block.
    static block* create(uint32_t kind, void* data, int32_t end, int32_t start,
                         block_free_fn free_fn, void* free_arg);
    // Links b after the last block of the chain at head; returns the chain's
    // head, which is b when the chain was empty.
    static block* append(block* head, block* b);
    // Destroys b and every block after it, calling each free function once.
    static void destroy(block* b);
};

class buffer : public bio_base_t<buffer> {
public:
    // create() (inherited) gives a new empty buffer with count 1.

    // A buffer of the len bytes at p, which it owns from now on and gives
    // back with mem_free when its count reaches 0 (p must come from
    // mem_malloc or mem_zalloc). A negative length keeps the ownership but
    // covers no bytes.
    static buffer* create_pointer_wrapper(void* p, int len);
    // A buffer covering len new bytes for the caller to fill, made in one
    // allocation with
    // its block, for receive paths that allocate per message.
    // *bytes receives where the bytes lie; one more zero byte follows them,
    // not covered, so a text body reads as a C string. A negative length
    // asserts in debug builds and gives an empty buffer otherwise.
    static buffer* create_with_bytes(int len, unsigned char** bytes);

    // Appends the bytes p[offset, offset + len); when the block is destroyed
    // free_fn (if set) is called with free_arg, or with p when free_arg is
    // null. A negative length or offset, a range or total beyond 32 bits, or
    // null bytes with a positive length are caller errors: they assert in
    // debug builds and add no bytes otherwise, though free_fn still runs
    // once, when the buffer is destroyed, since the caller handed it over.
    void append_ptr_ex(void* p, int len, int offset, block_free_fn free_fn, void* free_arg);
    // Appends p[0, len) without taking ownership: the caller keeps the bytes
    // valid while the buffer lives.
    void append_ptr(void* p, int len);
    // Appends the bytes b holds now and retains b until this buffer is
    // destroyed. Later appends to b do not show through this buffer. A null
    // b, or one that is or contains this buffer (a cycle would never be
    // freed and never end), asserts in debug builds and is ignored otherwise.
    void append_buf(buffer* b);

    // Free function of nested blocks: releases the nested buffer.
    static void s_release(void* b);

    // The bytes a reader sees: the chain after the start offset.
    int32_t total_length() const { return total_ - start_; }
    int32_t start_offset() const { return start_; }
    block* head() const { return head_; }

private:
    template <class T, class... A>
    friend T* mem_create_object(A&&... a);
    template <class T>
    friend void mem_delete_object(T* p);

    buffer() = default;
    ~buffer();

    bool i_reaches(const buffer* target) const;

    // Kept for readers that skip a leading part of a chain; nothing moves it
    // from 0 today.
    int32_t start_ = 0;
    int32_t total_ = 0;  // sum of the top-level blocks' lengths
    block* head_ = nullptr;
};

// Walks the bytes of a chain as contiguous pieces:
//
//     for (buffer_iterator it(b, 0);;) {
//         void* data; int len;
//         it.peek_data(&data, &len);
//         if (!data) break;
//         use(data, len);
//         it.advance(len);
//     }
//
// The iterator does not hold the buffer; the caller keeps it alive.
class buffer_iterator {
public:
    // A position outside [0, total length] is clamped into it. A null
    // buffer reads as empty.
    buffer_iterator(buffer* b, int position);

    // The contiguous bytes that begin at the position; a null pointer and 0
    // at the end.
    void peek_data(void** data, int* length) const;
    // Moves by n, clamped so the position stays within [0, total length].
    void advance(int n);
    bool is_end_of_buffer() const;

private:
    // A nested block entered on the way down and the positions its recorded
    // bytes span; the nested buffer may have grown since, and what it gained
    // is not part of this chain.
    struct frame {
        block* nested;
        int32_t begin;
        int32_t limit;
    };

    int32_t i_length() const { return buf_ ? buf_->total_length() : 0; }
    int32_t i_limit() const { return stack_.empty() ? i_length() : stack_.back().limit; }
    void i_restart();
    void i_locate();

    buffer* buf_;
    int32_t position_;
    block* cur_ = nullptr;  // null at the end
    int32_t offset_ = 0;    // position_ relative to cur_'s covered bytes
    // Nesting rarely goes deeper than a body inside a message.
    boost::container::small_vector<frame, 4> stack_;
};
