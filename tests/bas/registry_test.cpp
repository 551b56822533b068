/*
 * Tests the class registry directly: registration and lookup by identifier string, slots that a
 * lookup leaves pending until their identifier is registered, identifier ordering through
 * uid_compare, and how interface_chain_append links an interface table to its object table. It
 * also covers the small atomic, memory and autorun helpers. Registered tables are static so the
 * pointers the registry hands back stay valid after each test ends.
 */
#include "bas/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "bas/atomic.h"
#include "bas/class_record.h"
#include "bas/mem.h"

namespace {

struct one_slot_vtbl_t {
    vtbl_m hdr;
    int (*value)(void*);
};

// Builds a one-slot table under uid whose slot calls value.
one_slot_vtbl_t make_table(const char* uid, int (*value)(void*)) {
    one_slot_vtbl_t t{};
    vtbl_header_init(t.hdr, uid);
    t.value = value;
    interface_chain_append(&t.hdr, &t.hdr);
    return t;
}

int one(void*) {
    return 1;
}
int two(void*) {
    return 2;
}

// Loads the slot with an atomic read, since the registry rather than this code writes it.
vtbl_m* read_slot(vtbl_m** slot) {
    return std::atomic_ref<vtbl_m*>(*slot).load();
}

// Both tables share one identifier; lookup returns the first, whose slot gives 1, not 2.
TEST(Registry, FirstRegistrationOfAnIdentifierStays) {
    static one_slot_vtbl_t first = make_table("uid.test.registry.dup", &one);
    static one_slot_vtbl_t second = make_table("uid.test.registry.dup", &two);
    class_registry_register(&first.hdr);
    class_registry_register(&second.hdr);
    vtbl_m* slot = nullptr;
    vtbl_m* found = class_registry_lookup("uid.test.registry.dup", &slot);
    ASSERT_EQ(found, &first.hdr);
    EXPECT_EQ(reinterpret_cast<one_slot_vtbl_t*>(found)->value(nullptr), 1);
}

TEST(Registry, PendingSlotsAreFilledByTheirIdentifierOnly) {
    // The slot starts at 0x1 to show that a failed lookup writes null into it.
    vtbl_m* a = reinterpret_cast<vtbl_m*>(0x1);  // must be overwritten with null
    vtbl_m* b = nullptr;
    vtbl_m* other = nullptr;
    EXPECT_EQ(class_registry_lookup("uid.test.registry.late", &a), nullptr);
    EXPECT_EQ(read_slot(&a), nullptr);
    EXPECT_EQ(class_registry_lookup("uid.test.registry.late", &b), nullptr);
    EXPECT_EQ(class_registry_lookup("uid.test.registry.never", &other), nullptr);

    static one_slot_vtbl_t unrelated = make_table("uid.test.registry.unrelated", &two);
    // Registering another identifier leaves the pending slot untouched.
    class_registry_register(&unrelated.hdr);
    EXPECT_EQ(read_slot(&a), nullptr);

    static one_slot_vtbl_t late = make_table("uid.test.registry.late", &one);
    // Registering the awaited identifier fills both slots queued for it, but not the one waiting
    // on the other identifier.
    class_registry_register(&late.hdr);
    EXPECT_EQ(read_slot(&a), &late.hdr);
    EXPECT_EQ(read_slot(&b), &late.hdr);
    EXPECT_EQ(read_slot(&other), nullptr);

    // The queued entries are gone: a repeat registration must not write the
    // slots again (they belong to callers that may have gone away).
    a = nullptr;
    static one_slot_vtbl_t repeat = make_table("uid.test.registry.late", &two);
    class_registry_register(&repeat.hdr);
    EXPECT_EQ(a, nullptr);
}

TEST(Registry, IdentifierOrder) {
    struct row {
        const char* a;
        const char* b;
        int sign;
    };
    const row rows[] = {
        {"uid.impl.bas.net.socket", "uid.impl.bas.net.udp_socket", -1},
        {"xyz.impl.bas.timer", "uid.impl.bas.timer", 0},  // the first four are not compared
        {"uid.impl.bas", "uid.impl.bas.timer", -1},       // shorter first
        {"uid.impl.bas.timer", "uid.impl.bas.timer", 0},
        {"uid.b", "uid.a", 1},
        {"uid.\xe9", "uid.a", -1},  // signed bytes: 0xE9 is negative
    };
    for (const row& r : rows) {
        const int got = uid_compare(r.a, r.b);
        // Only the sign of the result is compared, normalised to -1, 0 or 1.
        EXPECT_EQ((got > 0) - (got < 0), r.sign) << r.a << " vs " << r.b;
    }
    // The uid_t_t ordering agrees with uid_compare.
    EXPECT_TRUE(uid_t_t{"uid.impl.bas.net.socket"} < uid_t_t{"uid.impl.bas.net.udp_socket"});
}

TEST(Registry, ChainRunsFromInterfaceThroughObjectTable) {
    static class_record_t<one_slot_vtbl_t> record{};
    vtbl_header_init(record.intf.hdr, "uid.test.registry.chain");
    record.intf.value = &one;
    // The first append makes the interface its own owner; the second links the object table as
    // next, owned by the interface, and leaves it at the end of the chain.
    interface_chain_append(&record.intf.hdr, &record.intf.hdr);
    vtbl_header_init(record.object.hdr, k_uid_object);
    interface_chain_append(&record.intf.hdr, &record.object.hdr);
    EXPECT_EQ(record.intf.hdr.owner, &record.intf.hdr);
    EXPECT_EQ(record.intf.hdr.next, &record.object.hdr);
    EXPECT_EQ(record.object.hdr.owner, &record.intf.hdr);
    EXPECT_EQ(record.object.hdr.next, nullptr);
    EXPECT_STREQ(record.object.hdr.uid, "uid.quenford.object");
    // Clients find the object table right behind the interface's slots.
    EXPECT_EQ(reinterpret_cast<char*>(&record.object),
              reinterpret_cast<char*>(&record.intf) + sizeof(one_slot_vtbl_t));
}

TEST(Helpers, AtomicsAndMemory) {
    int64_t w = 1;
    // Both return the new value: 1 goes down to 0 and back up to 1.
    EXPECT_EQ(atomic_decrement(&w), 0);
    EXPECT_EQ(atomic_increment(&w), 1);
    // The swap takes place only when the current value equals the expected one: 1 to 7 succeeds,
    // then 1 to 9 fails and 7 stays.
    EXPECT_TRUE(atomic_compare_swap(&w, 1, 7));
    EXPECT_FALSE(atomic_compare_swap(&w, 1, 9));
    EXPECT_EQ(w, 7);

    // An empty string copies to just its terminator.
    char* empty = mem_strdup("");
    EXPECT_EQ(empty[0], '\0');
    mem_free(empty);
    char* copy = mem_strdup("camera");
    EXPECT_STREQ(copy, "camera");
    mem_free(copy);

    // All 64 bytes of the block must read zero.
    unsigned char* z = static_cast<unsigned char*>(mem_zalloc(64));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(z[i], 0);
    mem_free(z);
    sleep_ms(0);
    sleep_ms(1);
}

TEST(Helpers, AutorunCallsItsFunctionOnce) {
    static int calls = 0;
    // Calling the helper yields 0 and runs the function exactly once.
    const int result = _autorun_help_get_result_(+[] { ++calls; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls, 1);
}

}  // namespace
