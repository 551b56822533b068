/*
 * Checks bas::callback, a handle to a shared callback block that holds one bound target, whether
 * stored in place or on the heap. Copies of a handle share the block, so emitting, resetting or
 * releasing through any copy affects them all. A block can also carry a strand: emit and post then
 * deliver the call on that strand's worker, while call runs it on the caller's thread. Other tests
 * use the plain callback_m block interface and auto_wrapper_t, checking reference counts directly.
 */
#include "bas/callback.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "bas/auto_wrapper.h"
#include "bas/strand.h"
#include "support/wait.h"

namespace {

using test_support::latch;

// Counts live copies of a functor of Size bytes, to prove each bound target
// is destroyed exactly once.
template <std::size_t Size>
struct counted_functor {
    // One counter per Size instantiation, shared by every test that uses that size, so each test
    // must end with all its instances destroyed.
    static inline int alive = 0;
    std::shared_ptr<int> calls;
    // Size must exceed sizeof(std::shared_ptr<int>); with a 16-byte shared_ptr, Size 24 leaves 8
    // bytes of padding and 32 leaves 16.
    std::array<char, Size - sizeof(std::shared_ptr<int>)> pad{};
    explicit counted_functor(std::shared_ptr<int> c) : calls(std::move(c)) { ++alive; }
    // Copies are counted too, so a copy the callback makes while storing its target shows in alive
    // until the temporary it came from is destroyed.
    counted_functor(const counted_functor& o) : calls(o.calls), pad(o.pad) { ++alive; }
    ~counted_functor() { --alive; }
    void operator()(int v) { *calls += v; }
};

// Owns one new strand for the life of a test and releases it at scope end.
class strand_holder {
public:
    strand_holder() { s_.x_new_instance(); }
    ~strand_holder() { s_.release(); }
    // The test at the end of this namespace shows that a strand_r copied from here adds no
    // reference.
    strand_r get() const { return s_; }

private:
    strand_r s_;
};

TEST(Callback, SmallFunctorInPlaceLargeOnHeapBothDestroyedOnce) {
    using small = counted_functor<24>;
    using large = counted_functor<32>;
    // Guards the padding arithmetic, so the two types really have the sizes the test name relies
    // on.
    static_assert(sizeof(small) == 24 && sizeof(large) == 32);
    auto calls = std::make_shared<int>(0);
    {
        bas::callback<void(int)> a{small(calls)};
        bas::callback<void(int)> b{large(calls)};
        // The temporaries passed in are already gone, so 1 means each callback kept exactly one
        // copy of its target.
        EXPECT_EQ(small::alive, 1);
        EXPECT_EQ(large::alive, 1);
        // In-place targets live inside the block's storage.
        EXPECT_EQ(a.get_extra_data() != nullptr, true);
        // Copies the handle only; the target stays in the block shared with a.
        bas::callback<void(int)> a2 = a;
        a.emit(1);
        a2.emit(2);
        b.emit(10);
        // 1 through a, 2 through a2 and 10 through b give 13.
        EXPECT_EQ(*calls, 13);
        EXPECT_EQ(small::alive, 1) << "copies share one block";
    }
    // Leaving the scope drops the last handles, which destroys both targets whichever storage they
    // used.
    EXPECT_EQ(small::alive, 0);
    EXPECT_EQ(large::alive, 0);
}

TEST(Callback, ResetThroughOneCopySilencesAll) {
    int calls = 0;
    bas::callback<void()> a([&calls] { ++calls; });
    bas::callback<void()> b = a;
    // Reset clears the block shared by a and b, so neither emit through a nor call through b
    // reaches the target.
    b.reset();
    a.emit();
    b.call();
    EXPECT_EQ(calls, 0);
    bas::callback<void()> empty;
    empty.emit();  // nothing bound: nothing happens
}

TEST(Callback, StdfunClearRunsOnceWithUserPointerWhenLastHolderGoes) {
    struct user_t {
        int calls = 0;
        int clears = 0;
        std::string seen;
    } user;
    // The unary plus turns the captureless lambda into a plain function pointer, the type the
    // holder and bas::bind expect.
    auto fn = +[](void* u, int code, const char* text) {
        static_cast<user_t*>(u)->calls += code;
        static_cast<user_t*>(u)->seen = text;
    };
    {
        // The holder carries the user pointer, the function, a clear function run on that pointer,
        // and an empty strand.
        bas::callback_assigner::stdfun_holder_t<void, void (*)(void*, int, const char*)> h{
            &user, fn, +[](void* u) { ++static_cast<user_t*>(u)->clears; }, strand_r()};
        bas::callback<void(int, const char*)> a(h);
        bas::callback<void(int, const char*)> b = a;
        a.emit(3, "three");
        EXPECT_EQ(user.calls, 3);
        EXPECT_EQ(user.seen, "three");
    }
    // Two handles shared the block, yet the clear function ran once, after both were gone.
    EXPECT_EQ(user.clears, 1);

    // Without a clear function nothing is called at the end.
    {
        bas::callback<void(int, const char*)> c = bas::bind(fn, &user);
        c.emit(1, "one");
    }
    EXPECT_EQ(user.clears, 1);
    // 3 from the first emit plus 1 from this one give 4.
    EXPECT_EQ(user.calls, 4);
}

struct target_t {
    int sum = 0;
    void add(int v) { sum += v; }
    void add_pair(int a, int b) { sum += a * b; }
};

TEST(Callback, MemberFunctionBindings) {
    target_t t;
    // Binds the member function as a template argument; the next line binds the same kind of
    // member at run time.
    auto a = bas::callback<void(int)>::bind<target_t, &target_t::add>(&t);
    bas::callback<void(int, int)> b = bas::bind(&target_t::add_pair, &t);
    a.emit(2);
    b.emit(3, 4);
    // 2 from add plus 3 * 4 from add_pair give 14.
    EXPECT_EQ(t.sum, 14);
}

TEST(Callback, BlockFromInterfaceTableKeepsTargetAndSharesIt) {
    int calls = 0;
    bas::callback<void(int)> typed([&calls](int v) { calls += v; });
    callback_m* raw = typed;  // not retained: the receiver wraps it
    bas::callback<void(int)> wrapped(raw);
    // 2 counts the reference held by typed plus the one wrapped took.
    EXPECT_EQ(raw->count, 2);
    wrapped.emit(5);
    EXPECT_EQ(calls, 5);
}

TEST(Callback, ConvertsBetweenSignatures) {
    long got = 0;
    bas::callback<void(long)> wide([&got](long v) { got = v; });
    // Converts a handle of one signature into another; the int 7 reaches the target as a long.
    bas::callback<void(int)> narrow(wide);
    narrow.emit(7);
    EXPECT_EQ(got, 7);
}

TEST(CallbackOnStrand, DeliversOnTheStrandsWorker) {
    strand_holder s;
    latch done(1);
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> ran_on_caller{false};

    bas::callback<void(int)> cb([&](int) {
        // Atomic because the handler writes this on the strand's worker while the test thread
        // reads it later.
        ran_on_caller = std::this_thread::get_id() == caller;
        done.count_down();
    });
    cb.set_strand(s.get());
    // A block with a strand, handed through a table, still delivers there.
    bas::callback<void(int)> from_block(static_cast<callback_m*>(cb));
    from_block.emit(1);
    // ASSERT stops the test if the handler never ran, instead of checking a flag that was never
    // set.
    ASSERT_TRUE(done.wait());
    EXPECT_FALSE(ran_on_caller);
}

TEST(CallbackOnStrand, EmitFromInsideTheStrandQueuesInsteadOfRecursing) {
    strand_holder s;
    latch done(1);
    std::atomic<int> depth{0};
    std::atomic<int> max_depth{0};
    std::atomic<int> runs{0};
    bas::callback<void()> self_emitting;
    // Assigned after declaration so the lambda can capture the callback by reference and emit
    // through it.
    self_emitting = [&] {
        const int d = ++depth;
        if (d > max_depth) max_depth = d;
        if (++runs < 3) self_emitting.emit();  // queued behind this handler
        --depth;
        if (runs == 3) done.count_down();
    };
    self_emitting.set_strand(s.get());
    self_emitting.emit();
    ASSERT_TRUE(done.wait());
    // A depth of 1 shows each nested emit ran only after the previous handler had returned.
    EXPECT_EQ(max_depth, 1);
    self_emitting.reset();  // the target captures the callback itself
}

TEST(CallbackOnStrand, CallIgnoresTheStrandAndResetTargetStillQueuesHarmlessly) {
    strand_holder s;
    int calls = 0;
    bas::callback<void()> cb([&calls] { ++calls; });
    cb.set_strand(s.get());
    // Call bypasses the strand and runs at once on this thread, so calls is already 1.
    cb.call();
    EXPECT_EQ(calls, 1);

    cb.reset();
    cb.emit();  // queues a wrapper that does nothing
    latch after(1);
    // The test relies on the strand running queued work in order: once the fence has run, the
    // no-op wrapper queued before it has run too.
    bas::callback<void()> fence([&after] { after.count_down(); });
    fence.set_strand(s.get());
    fence.emit();
    ASSERT_TRUE(after.wait());
    EXPECT_EQ(calls, 1);
}

TEST(CallbackOnStrand, PostUsesOwnStrandFirstThenTheGivenOne) {
    strand_holder own, given;
    latch done(2);
    bas::callback<void()> without([&] { done.count_down(); });
    bas::callback<void()> with([&] { done.count_down(); });
    with.set_strand(own.get());
    // without has no strand, so post sends it to given; with goes to its own strand instead.
    without.post(given.get());
    with.post(given.get());
    ASSERT_TRUE(done.wait());
    int inline_calls = 0;
    bas::callback<void()> direct([&] { ++inline_calls; });
    // With an empty strand, post runs the target inline, so the count is 1 without any waiting.
    direct.post(strand_r());
    EXPECT_EQ(inline_calls, 1);
}

TEST(CallbackBlock, StrandIsRetainedWhileStored) {
    strand_holder s;
    callback_m* block = callback_m_create();
    strand_r probe = s.get();
    callback_m_set_strand(block, s.get());
    callback_m_set_strand(block, s.get());  // the same strand is kept, not counted twice
    EXPECT_EQ(callback_m_get_strand(block), s.get());
    // retain returns 3: one reference from the holder, one from the block, and this call's own;
    // probe took none.
    EXPECT_EQ(probe.retain(), 3);
    probe.release();
    callback_m_set_strand(block, strand_r());
    EXPECT_FALSE(callback_m_get_strand(block));
    // Clearing the block's strand dropped its reference, leaving the holder's plus this call's.
    EXPECT_EQ(probe.retain(), 2);
    probe.release();
    // 0 shows the reference from callback_m_create was the only one left on the block.
    EXPECT_EQ(callback_m_release(block), 0);
}

}  // namespace

namespace {

TEST(AutoWrapper, RetainsTheBlockWhileAnyCopyLives) {
    callback_m* block = callback_m_create();
    {
        auto_wrapper_t<callback_m*> a(block);
        auto_wrapper_t<callback_m*> b = a;
        auto_wrapper_t<callback_m*> empty(nullptr);
        empty = b;
        // 4 is the reference from callback_m_create plus one each for a, b and empty after the
        // assignment.
        EXPECT_EQ(block->count, 4);
        EXPECT_EQ(static_cast<callback_m*>(empty), block);
    }
    // All three wrappers released their references on leaving the scope, so this release frees the
    // block.
    EXPECT_EQ(callback_m_release(block), 0);
}

}  // namespace
