/*
 * Implements the chained buffer: blocks are zeroed records in a singly linked list, appended at
 * the tail and destroyed in order along with their free functions. create_with_bytes packs the
 * buffer, its head block and the payload into one allocation. Nesting retains the inner buffer and
 * records only its current length. buffer_iterator walks the chain with a stack of nested frames
 * and restarts from the head whenever it has to move backwards.
 */
#include "bas/buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int32_t k_int32_max = std::numeric_limits<int32_t>::max();

}  // namespace

block* block::create(uint32_t kind, void* data, int32_t end, int32_t start, block_free_fn free_fn,
                     void* free_arg) {
    block* b = mem_typed_zalloc<block>(1);
    b->kind = kind;
    b->data = data;
    b->end = end;
    b->start = start;
    b->free_fn = free_fn;
    b->free_arg = free_arg;
    return b;
}

block* block::append(block* head, block* b) {
    if (!head) return b;
    block* last = head;
    while (last->next) last = last->next;
    last->next = b;
    return head;
}

void block::destroy(block* b) {
    while (b) {
        block* next = b->next;
        // Each free function runs before its block is freed; embedded blocks share the buffer's
        // allocation and are left for it.
        if (b->free_fn) b->free_fn(b->free_arg);
        if (!b->embedded) mem_free(b);
        b = next;
    }
}

buffer::~buffer() {
    block::destroy(head_);
}

buffer* buffer::create_pointer_wrapper(void* p, int len) {
    buffer* b = create();
    b->append_ptr_ex(p, len, 0, &mem_free, p);
    return b;
}

buffer* buffer::create_with_bytes(int len, unsigned char** bytes) {
    assert(len >= 0 && "create_with_bytes: negative length");
    if (len < 0) len = 0;
    // [buffer][block][len bytes + 0], each part aligned for what it holds.
    constexpr size_t k_block_at =
        (sizeof(buffer) + alignof(block) - 1) / alignof(block) * alignof(block);
    // On a usual 64-bit build the buffer is 24 bytes and a block 48, so the block sits at 24 and
    // the bytes at 72; len 10 takes 83 bytes.
    constexpr size_t k_bytes_at = k_block_at + sizeof(block);
    const uint64_t size = uint64_t{k_bytes_at} + static_cast<uint64_t>(len) + 1;
    assert(size <= UINT32_MAX);
    // The bytes are the caller's to fill (a whole received body); only the
    // records and the terminating zero are cleared.
    char* raw = static_cast<char*>(mem_malloc(static_cast<uint32_t>(size)));
    std::memset(raw, 0, k_bytes_at);
    raw[k_bytes_at + static_cast<size_t>(len)] = 0;
    buffer* b = new (raw) buffer();
    block* head = reinterpret_cast<block*>(raw + k_block_at);
    head->kind = block::k_bytes;
    // destroy skips this block; the buffer's own mem_free releases all three parts at once.
    head->embedded = 1;
    head->data = raw + k_bytes_at;
    head->end = len;
    b->head_ = head;
    b->total_ = len;
    *bytes = reinterpret_cast<unsigned char*>(raw + k_bytes_at);
    return b;
}

void buffer::append_ptr_ex(void* p, int len, int offset, block_free_fn free_fn, void* free_arg) {
    if (!free_arg) free_arg = p;
    // Each check subtracts from INT32_MAX so it cannot overflow itself; a total_ of 2,000,000,000
    // with len 200,000,000 fails, since 2,000,000,000 exceeds 1,947,483,647.
    const bool sound = len >= 0 && offset >= 0 && offset <= k_int32_max - len &&
                       total_ <= k_int32_max - len && (p || len == 0);
    assert(sound && "append_ptr_ex: bad range");
    if (!sound) {
        // The caller cannot learn of the refusal, so it has handed the bytes
        // over all the same: an empty block keeps the free function for the
        // buffer's end.
        if (free_fn)
            head_ = block::append(head_, block::create(block::k_bytes, p, 0, 0, free_fn, free_arg));
        return;
    }
    head_ = block::append(
        head_, block::create(block::k_bytes, p, offset + len, offset, free_fn, free_arg));
    total_ += len;
}

void buffer::append_ptr(void* p, int len) {
    append_ptr_ex(p, len, 0, nullptr, nullptr);
}

void buffer::append_buf(buffer* b) {
    const bool sound =
        b && b != this && !b->i_reaches(this) && total_ <= k_int32_max - b->total_length();
    assert(sound && "append_buf: null, cyclic or too long");
    if (!sound) return;
    // Paired with s_release, the nested block's free function, which runs when this chain is
    // destroyed.
    b->retain();
    head_ = block::append(
        head_, block::create(block::k_nested, b, b->total_length(), 0, &buffer::s_release, b));
    total_ += b->total_length();
}

void buffer::s_release(void* b) {
    static_cast<buffer*>(b)->release();
}

// Follows every nested block, recorded extent or not: a count held anywhere
// down the chain keeps target alive.
bool buffer::i_reaches(const buffer* target) const {
    for (const block* k = head_; k; k = k->next) {
        if (k->kind != block::k_nested) continue;
        const buffer* nested = static_cast<const buffer*>(k->data);
        if (nested == target || nested->i_reaches(target)) return true;
    }
    return false;
}

buffer_iterator::buffer_iterator(buffer* b, int position) : buf_(b), position_(0) {
    // Clamped only after buf_ is set, since i_length reads it; position 50 on a 30-byte chain
    // starts at the end.
    position_ = std::clamp<int32_t>(position, 0, i_length());
    i_restart();
}

void buffer_iterator::peek_data(void** data, int* length) const {
    if (!cur_ || position_ >= i_length()) {
        *data = nullptr;
        *length = 0;
        return;
    }
    *data = static_cast<char*>(cur_->data) + cur_->start + offset_;
    *length = std::min(cur_->length() - offset_, i_limit() - position_);
}

void buffer_iterator::advance(int n) {
    // Summed in 64 bits before clamping; at position 10, n = -25 gives 0.
    const int64_t target = std::clamp<int64_t>(int64_t{position_} + n, 0, i_length());
    const int32_t delta = static_cast<int32_t>(target - position_);
    position_ = static_cast<int32_t>(target);
    // A target before the current block's start cannot be reached by walking forward, so the walk
    // restarts at the head.
    if (!cur_ || offset_ + int64_t{delta} < 0) {
        i_restart();
        return;
    }
    offset_ += delta;
    i_locate();
}

bool buffer_iterator::is_end_of_buffer() const {
    return position_ >= i_length();
}

void buffer_iterator::i_restart() {
    stack_.clear();
    cur_ = buf_ ? buf_->head() : nullptr;
    offset_ = position_ + (buf_ ? buf_->start_offset() : 0);
    i_locate();
}

// Moves forward from cur_ until it is the byte block holding position_,
// entering nested blocks and leaving them at the end of their recorded bytes.
void buffer_iterator::i_locate() {
    for (;;) {
        // At the end of the chain or of a nested block's recorded bytes, the walk moves on to the
        // parent's next block, or ends at the top level.
        if (!cur_ || position_ >= i_limit()) {
            if (stack_.empty()) {
                cur_ = nullptr;
                offset_ = 0;
                return;
            }
            const frame f = stack_.back();
            stack_.pop_back();
            cur_ = f.nested->next;
            offset_ = position_ - (f.begin + f.nested->length());
            continue;
        }
        const int32_t len = cur_->length();
        if (offset_ >= len) {
            offset_ -= len;
            cur_ = cur_->next;
            continue;
        }
        if (cur_->kind != block::k_nested) return;
        const buffer* nested = static_cast<const buffer*>(cur_->data);
        const int32_t begin = position_ - offset_;
        // The limit never passes the parent's, so a nested buffer that has grown adds nothing to
        // this walk.
        stack_.push_back(frame{cur_, begin, std::min(begin + len, i_limit())});
        // Inside, offset_ also skips the nested block's start and the nested buffer's start
        // offset.
        offset_ += cur_->start + nested->start_offset();
        cur_ = nested->head();
    }
}
