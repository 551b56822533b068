/*
 * Exercises a byte chain in which a buffer holds blocks of caller-owned bytes and nested buffers,
 * and a buffer_iterator reads it as a run of contiguous pieces. Each chain case builds a chain
 * together with the bytes and piece lengths a reader should see. Three parameterized tests read
 * each chain from the start, from every position, and by steps forward and back. The rest covers
 * position clamping, a null buffer, reference counts and free functions, appends that are refused,
 * and buffers made with embedded bytes.
 */
#include "bas/buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bas/retained.h"

namespace {

// Bytes that outlive the buffers pointing at them; each run of bytes differs
// from the last, so a piece read from the wrong place shows.
class byte_pool {
public:
    // Each byte is 'A' plus a running counter taken mod 58, so consecutive runs differ. A deque
    // keeps earlier strings in place when more are added, so pointers handed out stay valid.
    char* fresh(int n) {
        std::string& s = store_.emplace_back(n, '\0');
        for (char& c : s) c = static_cast<char>('A' + next_++ % 58);
        return s.data();
    }

private:
    std::deque<std::string> store_;
    int next_ = 0;
};

struct gathered {
    std::vector<int> pieces;
    std::string bytes;
};

// Reads from position until peek_data gives null bytes. It records each piece's length and bytes,
// and checks that only the final peek reports the end of the buffer with a length of 0.
gathered gather(buffer* b, int position) {
    gathered g;
    buffer_iterator it(b, position);
    for (;;) {
        void* data = nullptr;
        // The length starts at -1 so that the final check proves peek_data writes 0 at the end.
        int len = -1;
        it.peek_data(&data, &len);
        if (!data) {
            EXPECT_EQ(len, 0);
            EXPECT_TRUE(it.is_end_of_buffer());
            break;
        }
        EXPECT_FALSE(it.is_end_of_buffer());
        EXPECT_GT(len, 0);
        g.pieces.push_back(len);
        g.bytes.append(static_cast<char*>(data), len);
        it.advance(len);
    }
    return g;
}

// Appends n fresh bytes to b and to the expected reading.
void add(buffer* b, byte_pool& pool, int n, std::string* expect) {
    char* p = pool.fresh(n);
    b->append_ptr(p, n);
    if (expect) expect->append(p, n);
}

// Nests child into parent and drops the builder's own count, so the parent
// holds the only one.
void nest(buffer* parent, buffer* child) {
    parent->append_buf(child);
    child->release();
}

struct chain {
    buffer* buf;
    std::string expect;  // the bytes in reading order
    // The lengths peek_data should report, in order, when the chain is read from position 0.
    std::vector<int> pieces;
};

struct chain_case {
    const char* name;
    std::function<chain(byte_pool&)> build;
};

// Lets gtest print a parameter by its case name.
void PrintTo(const chain_case& c, std::ostream* os) {
    *os << c.name;
}

// The cases are built once, but each build creates new buffers from the fixture's pool, so every
// test gets a chain of its own.
const std::vector<chain_case>& chain_cases() {
    static const std::vector<chain_case> cases = {
        {"empty",
         [](byte_pool&) {
             return chain{buffer::create(), "", {}};
         }},
        {"header_and_nested_body",
         [](byte_pool& pool) {
             chain c{buffer::create(), "", {12, 20}};
             add(c.buf, pool, 12, &c.expect);
             buffer* body = buffer::create();
             add(body, pool, 20, &c.expect);
             nest(c.buf, body);
             return c;
         }},
        {"nested_last_inside_nested_continues_outside",
         [](byte_pool& pool) {
             // inner is the last thing in mid, and mid comes before the 6 bytes in the outer
             // buffer, so the iterator has to climb two levels and then carry on.
             chain c{buffer::create(), "", {3, 4, 5, 6}};
             buffer* mid = buffer::create();
             buffer* inner = buffer::create();
             add(c.buf, pool, 3, &c.expect);
             add(mid, pool, 4, &c.expect);
             add(inner, pool, 5, &c.expect);
             nest(mid, inner);
             nest(c.buf, mid);
             add(c.buf, pool, 6, &c.expect);
             return c;
         }},
        {"nested_first_with_two_blocks",
         [](byte_pool& pool) {
             // Two blocks in one nested buffer stay two pieces, 7 and 9, because their bytes come
             // from different strings.
             chain c{buffer::create(), "", {7, 9, 4}};
             buffer* nested = buffer::create();
             add(nested, pool, 7, &c.expect);
             add(nested, pool, 9, &c.expect);
             nest(c.buf, nested);
             add(c.buf, pool, 4, &c.expect);
             return c;
         }},
        {"empty_blocks_and_empty_nested_are_skipped",
         [](byte_pool& pool) {
             // Zero-length blocks and nested buffers that hold nothing, even through a further
             // empty level (hollow), yield no pieces, so only 5 and 2 are read.
             chain c{buffer::create(), "", {5, 2}};
             add(c.buf, pool, 0, &c.expect);
             nest(c.buf, buffer::create());
             add(c.buf, pool, 5, &c.expect);
             buffer* hollow = buffer::create();
             nest(hollow, buffer::create());
             add(hollow, pool, 0, &c.expect);
             nest(c.buf, hollow);
             add(c.buf, pool, 2, &c.expect);
             return c;
         }},
        {"nested_grown_after_append_shows_recorded_bytes_only",
         [](byte_pool& pool) {
             // Since append_buf is used here instead of nest, the builder still holds nested and
             // releases it after growing it. The 8 bytes and the empty buffer added afterwards are
             // not read through the parent.
             chain c{buffer::create(), "", {6, 4}};
             buffer* nested = buffer::create();
             add(nested, pool, 6, &c.expect);
             c.buf->append_buf(nested);
             add(c.buf, pool, 4, &c.expect);
             add(nested, pool, 8, nullptr);
             nest(nested, buffer::create());
             nested->release();
             return c;
         }},
        {"empty_nested_grown_after_append_stays_empty",
         [](byte_pool& pool) {
             // A nested buffer that was empty when it was appended reads as empty even after 8
             // bytes are added to it.
             chain c{buffer::create(), "", {3}};
             buffer* nested = buffer::create();
             c.buf->append_buf(nested);
             add(nested, pool, 8, nullptr);
             add(c.buf, pool, 3, &c.expect);
             nested->release();
             return c;
         }},
        {"one_nested_buffer_twice",
         [](byte_pool& pool) {
             // The first append keeps the builder's reference and the nest drops it, so the parent
             // ends up holding shared twice and reads its 5 bytes at both places.
             chain c{buffer::create(), "", {5, 3, 5}};
             buffer* shared = buffer::create();
             std::string once;
             add(shared, pool, 5, &once);
             c.buf->append_buf(shared);
             c.expect += once;
             add(c.buf, pool, 3, &c.expect);
             nest(c.buf, shared);
             c.expect += once;
             return c;
         }},
        {"slice_of_bytes",
         [](byte_pool& pool) {
             chain c{buffer::create(), "", {4, 1}};
             char* p = pool.fresh(10);
             // Takes 4 bytes starting at offset 3 of p, then 1 byte at offset 9, with no free
             // function.
             c.buf->append_ptr_ex(p, 4, 3, nullptr, nullptr);
             c.buf->append_ptr_ex(p, 1, 9, nullptr, nullptr);
             c.expect.assign(p + 3, 4);
             c.expect.push_back(p[9]);
             return c;
         }},
        {"deep_nesting",
         [](byte_pool& pool) {
             constexpr int k_depth = 7;  // deeper than the iterator's inline stack
             // Built from the inside out: a nested buffer shows only the bytes
             // it held when it was appended.
             buffer* level = buffer::create();
             std::string reading;
             add(level, pool, 9, &reading);
             std::vector<int> pieces{9};
             // Each pass wraps the current level as d bytes, the level, then 2 bytes, for d = 7
             // down to 1. The pieces become 1, 2, …, 7, 9 followed by seven 2s, which is 9 + 28 +
             // 14 = 51 bytes.
             for (int d = k_depth; d > 0; --d) {
                 buffer* outer = buffer::create();
                 std::string head;
                 std::string tail;
                 add(outer, pool, d, &head);
                 nest(outer, level);
                 add(outer, pool, 2, &tail);
                 reading = head + reading + tail;
                 pieces.insert(pieces.begin(), d);
                 pieces.push_back(2);
                 level = outer;
             }
             return chain{level, reading, pieces};
         }},
    };
    return cases;
}

// Builds the chain (appending to a nested buffer after it was nested does not
// grow the parent's recorded lengths, so the expected reading is fixed when
// the builder returns).
class chain_test : public ::testing::TestWithParam<chain_case> {
protected:
    void SetUp() override { c_ = GetParam().build(pool_); }
    // Every case leaves the outer buffer holding all the references it built, so the final release
    // must bring the count to 0.
    void TearDown() override { EXPECT_EQ(c_.buf->release(), 0); }

    // The position of the next piece boundary after pos.
    int boundary_after(int pos) const {
        int at = 0;
        for (int len : c_.pieces) {
            at += len;
            if (at > pos) return at;
        }
        return at;
    }

    byte_pool pool_;
    chain c_{};
};

TEST_P(chain_test, gathers_pieces_in_order) {
    EXPECT_EQ(c_.buf->total_length(), static_cast<int>(c_.expect.size()));
    const gathered g = gather(c_.buf, 0);
    EXPECT_EQ(g.pieces, c_.pieces);
    EXPECT_EQ(g.bytes, c_.expect);
}

// Every start position yields the rest of the chain, and the first piece runs
// to the end of the block holding the position.
TEST_P(chain_test, starts_at_every_position) {
    const int total = static_cast<int>(c_.expect.size());
    // pos == total is included, and gathering from the end must yield nothing.
    for (int pos = 0; pos <= total; ++pos) {
        SCOPED_TRACE(pos);
        buffer_iterator it(c_.buf, pos);
        void* data = nullptr;
        int len = 0;
        it.peek_data(&data, &len);
        if (pos < total) {
            ASSERT_NE(data, nullptr);
            // The first peek from pos runs only to the next piece boundary; for example, pos 5 in
            // {12, 20} gives a length of 7.
            EXPECT_EQ(pos + len, boundary_after(pos));
        }
        EXPECT_EQ(gather(c_.buf, pos).bytes, c_.expect.substr(pos));
    }
}

// Stepping by a few bytes crosses block and nesting boundaries inside a piece;
// stepping back restarts the search and must land on the same bytes.
TEST_P(chain_test, steps_forward_and_back) {
    const int total = static_cast<int>(c_.expect.size());
    for (int step : {1, 3, 7}) {
        SCOPED_TRACE(step);
        buffer_iterator it(c_.buf, 0);
        // The last forward step may pass the end: with 51 bytes and step 7 it reaches 56, which
        // clamps to 51, so the end check holds.
        for (int pos = 0; pos < total; pos += step) {
            void* data = nullptr;
            int len = 0;
            it.peek_data(&data, &len);
            ASSERT_NE(data, nullptr) << pos;
            EXPECT_EQ(*static_cast<char*>(data), c_.expect[pos]) << pos;
            it.advance(step);
        }
        EXPECT_TRUE(it.is_end_of_buffer());
        // Stepping back from the clamped end lands on total - step, 44 in that example, and goes
        // on in steps from there.
        for (int pos = total - step; pos >= 0; pos -= step) {
            it.advance(-step);
            void* data = nullptr;
            int len = 0;
            it.peek_data(&data, &len);
            ASSERT_NE(data, nullptr) << pos;
            EXPECT_EQ(*static_cast<char*>(data), c_.expect[pos]) << pos;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(chains, chain_test, ::testing::ValuesIn(chain_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The chain is a 12-byte header followed by a 20-byte nested body, so the positions clamp into
// 0..32.
TEST(buffer_iterator, clamps_positions) {
    struct clamp_case {
        int start;
        int advance;
        int expected;  // 32 is the end
    };
    const clamp_case cases[] = {
        {-5, 0, 0},      {40, 0, 32},   {INT_MIN, 0, 0}, {INT_MAX, 0, 32},
        {0, 100, 32},    {10, -100, 0}, {32, -1, 31},    {5, INT_MAX, 32},
        {5, INT_MIN, 0}, {31, 1, 32},   {12, 0, 12},     {40, -8, 24},
    };
    byte_pool pool;
    buffer* b = buffer::create();
    std::string expect;
    add(b, pool, 12, &expect);
    buffer* body = buffer::create();
    add(body, pool, 20, &expect);
    nest(b, body);

    for (const clamp_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " + " << c.advance);
        buffer_iterator it(b, c.start);
        it.advance(c.advance);
        void* data = nullptr;
        int len = -1;
        it.peek_data(&data, &len);
        EXPECT_EQ(it.is_end_of_buffer(), c.expected == 32);
        if (c.expected == 32) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(len, 0);
        } else {
            ASSERT_NE(data, nullptr);
            // The piece read runs to the end of the block that holds the position: 12 in the
            // header, 32 in the body.
            EXPECT_EQ(std::string(static_cast<char*>(data), len),
                      expect.substr(c.expected, (c.expected < 12 ? 12 : 32) - c.expected));
        }
    }
    b->release();
}

TEST(buffer_iterator, null_buffer_reads_as_empty) {
    buffer_iterator it(nullptr, 3);
    // data starts out non-null so that the check proves peek_data writes null for a null buffer.
    void* data = &it;
    int len = -1;
    it.peek_data(&data, &len);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_TRUE(it.is_end_of_buffer());
    it.advance(5);
    EXPECT_TRUE(it.is_end_of_buffer());
}

// Shared by the free-function tests, and each of them resets the count first.
int g_freed = 0;
void* g_freed_arg = nullptr;
void count_free(void* arg) {
    ++g_freed;
    g_freed_arg = arg;
}

TEST(buffer_lifetime, nested_buffer_outlives_parent_while_held) {
    byte_pool pool;
    buffer* body = buffer::create();
    std::string expect;
    add(body, pool, 20, &expect);

    buffer* parent = buffer::create();
    parent->append_buf(body);
    // The parent's reference is added to the creator's one.
    EXPECT_EQ(body->ref_count(), 2);
    EXPECT_EQ(parent->release(), 0);
    EXPECT_EQ(body->ref_count(), 1);
    // With its parent gone, the body is still whole and readable.
    EXPECT_EQ(gather(body, 0).bytes, expect);
    EXPECT_EQ(body->release(), 0);
}

TEST(buffer_lifetime, free_function_runs_once_at_last_release) {
    g_freed = 0;
    char bytes[8] = {};
    char tag = 0;
    {
        retained<buffer*> held;
        {
            buffer* b = buffer::create();
            b->append_ptr_ex(bytes, 8, 0, &count_free, nullptr);  // null argument: p is passed
            b->append_ptr_ex(bytes, 2, 6, &count_free, &tag);
            // held keeps its own reference, so releasing b and then the parent frees none of the
            // bytes.
            held = b;
            buffer* parent = buffer::create();
            parent->append_buf(b);
            b->release();
            EXPECT_EQ(parent->release(), 0);
        }
        EXPECT_EQ(g_freed, 0);
    }
    // Both free functions run when held lets go. The one with &tag is seen last, so blocks are
    // freed in the order they were appended.
    EXPECT_EQ(g_freed, 2);
    EXPECT_EQ(g_freed_arg, &tag);
}

TEST(buffer_lifetime, null_free_argument_passes_the_bytes) {
    g_freed = 0;
    char bytes[4] = {};
    buffer* b = buffer::create();
    b->append_ptr_ex(bytes, 4, 0, &count_free, nullptr);
    b->release();
    EXPECT_EQ(g_freed, 1);
    // With a null argument, the free function receives the block's own pointer.
    EXPECT_EQ(g_freed_arg, bytes);
}

// The sanitizer reports a double free or a leak of the wrapped bytes.
TEST(buffer_lifetime, pointer_wrapper_owns_its_bytes) {
    char* p = static_cast<char*>(mem_malloc(16));
    std::memcpy(p, "0123456789abcdef", 16);
    buffer* wrapped = buffer::create_pointer_wrapper(p, 16);
    buffer* message = buffer::create();
    message->append_ptr(p, 4);
    message->append_buf(wrapped);
    {
        retained<buffer*> pending(message);
        // Each release reports 1 because the message still holds the wrapper and pending still
        // holds the message.
        EXPECT_EQ(wrapped->release(), 1);
        EXPECT_EQ(message->release(), 1);
        EXPECT_EQ(gather(message, 0).bytes,
                  "0123"
                  "0123456789abcdef");
    }
}

// Caller errors stop debug builds; otherwise the chain stays as it was.
TEST(buffer_refusals, bad_appends_leave_the_chain_unchanged) {
    // A static byte gives a valid address that no case reads.
    static char far_byte;
    struct refusal {
        const char* name;
        std::function<void(buffer*)> op;
    };
    const refusal cases[] = {
        {"negative length", [](buffer* b) { b->append_ptr(&far_byte, -1); }},
        {"negative offset",
         [](buffer* b) { b->append_ptr_ex(&far_byte, 1, -1, nullptr, nullptr); }},
        {"range beyond 32 bits",
         [](buffer* b) { b->append_ptr_ex(&far_byte, INT_MAX, 1, nullptr, nullptr); }},
        {"null bytes", [](buffer* b) { b->append_ptr(nullptr, 4); }},
        {"null nested", [](buffer* b) { b->append_buf(nullptr); }},
        {"itself", [](buffer* b) { b->append_buf(b); }},
        {"its own parent",
         [](buffer* b) {
             buffer* parent = buffer::create();
             buffer* mid = buffer::create();
             parent->append_buf(mid);
             mid->append_buf(b);
             b->append_buf(parent);
             parent->release();
             mid->release();
         }},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.name);
        char bytes[3] = {'a', 'b', 'c'};
        buffer* b = buffer::create();
        b->append_ptr(bytes, 3);
        // In a debug build the op dies in the death test's child process and this chain is
        // untouched. Otherwise the op runs here and must leave the chain as it was.
        EXPECT_DEBUG_DEATH(r.op(b), "append_");
#ifdef NDEBUG
        // In the loop case, releasing parent and mid drops their hold on b again, so its count is
        // back to 1.
        EXPECT_EQ(b->total_length(), 3);
        EXPECT_EQ(gather(b, 0).bytes, "abc");
        EXPECT_EQ(b->ref_count(), 1);
#endif
        EXPECT_EQ(b->release(), 0);
    }
}

TEST(buffer_refusals, total_beyond_32_bits) {
    static char far_byte;
    buffer* b = buffer::create();
    // The chain's total is now INT_MAX, so any further byte would overflow an int.
    b->append_ptr(&far_byte, INT_MAX);  // never read
    buffer* one = buffer::create();
    one->append_ptr(&far_byte, 1);
    EXPECT_DEBUG_DEATH(b->append_ptr(&far_byte, 1), "append_");
    EXPECT_DEBUG_DEATH(b->append_buf(one), "append_");
    EXPECT_EQ(b->total_length(), INT_MAX);
    // A refused append_buf took no reference on the nested buffer.
    EXPECT_EQ(one->ref_count(), 1);
    one->release();
    b->release();
}

// The caller cannot tell a refused append from an accepted one, so the bytes
// it handed over are still given back, once, with the buffer.
TEST(buffer_refusals, refused_bytes_are_still_freed_once) {
    g_freed = 0;
    char bytes[4] = {};
    buffer* b = buffer::create();
    EXPECT_DEBUG_DEATH(b->append_ptr_ex(bytes, -4, 0, &count_free, nullptr), "append_");
#ifdef NDEBUG
    EXPECT_EQ(b->total_length(), 0);
    EXPECT_EQ(g_freed, 0);
#endif
    b->release();
#ifdef NDEBUG
    // In a release build the refused block's free function runs once, at the buffer's release,
    // with its own bytes.
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_freed_arg, bytes);
#else
    // In a debug build the refusal died in the child process, so nothing was appended here and
    // nothing is freed.
    EXPECT_EQ(g_freed, 0);
#endif
}

}  // namespace

namespace {

TEST(BufferWithBytes, OneAllocationCoversTheBytesAndEndsInAZero) {
    unsigned char* bytes = nullptr;
    // The buffer and its 5 bytes come from a single allocation, and bytes points into it.
    buffer* b = buffer::create_with_bytes(5, &bytes);
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "hello", 5);
    EXPECT_EQ(bytes[5], 0) << "a text body reads as a C string";
    EXPECT_EQ(b->total_length(), 5);
    buffer_iterator it(b, 0);
    void* data = nullptr;
    int len = 0;
    it.peek_data(&data, &len);
    // The piece read is the embedded block itself, not a copy.
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(len, 5);

    // Nested in another buffer, it outlives its creator's reference and is
    // freed once with its embedded block (ASan checks both).
    buffer* outer = buffer::create();
    outer->append_buf(b);
    b->release();
    buffer_iterator nested(outer, 0);
    nested.peek_data(&data, &len);
    EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
    outer->release();

    unsigned char* none = nullptr;
    buffer* empty = buffer::create_with_bytes(0, &none);
    EXPECT_EQ(empty->total_length(), 0);
    // Even with zero bytes there is a block holding just the terminating zero.
    EXPECT_EQ(none[0], 0);
    empty->release();
}

}  // namespace
