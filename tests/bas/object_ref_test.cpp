/*
 * Tests reference counting of bio_base_t objects, client references built on object_ix_ex that
 * reach an implementation through a registered function table, and the retained holder. A
 * counter_t table is registered at static initialisation under counter_r's identifier, built by
 * fill. The identifiers of late_r and late_waiting_r are registered only inside their own tests,
 * which check that the registry_wait::no kind reads null until then and the yes kind blocks until
 * registration. g_destroyed counts destructor runs; each test that checks it resets it first.
 */
#include "bas/object_ref.h"

#include <gtest/gtest.h>

#include <thread>

#include "bas/bio_base.h"
#include "bas/retained.h"

namespace {

int g_destroyed = 0;

class counter_t : public bio_base_t<counter_t> {
public:
    ~counter_t() { ++g_destroyed; }
    // Returns 42 only while zeroed_ reads 0, which is how the tests check that created objects
    // start zeroed.
    int value() const { return 42 + zeroed_; }

private:
    int zeroed_;  // left unset: created objects start from zeroed memory
};

// The header comes first, so a pointer to the table and to its header are the same address, as the
// casts to vtbl_m* rely on.
struct counter_vtbl_t {
    vtbl_m hdr;
    int (*value)(void* obj);
};

// Adapts the table's untyped object pointer to counter_t::value.
struct binder {
    static int value(void* obj) { return static_cast<counter_t*>(obj)->value(); }
};

class counter_r : public object_ix_ex<counter_r, counter_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.test.refs.counter";
    using object_ix_ex::object_ix_ex;
    // Calls through the registered table, passing the implementation object from x_self.
    int value() const { return vtbl()->value(x_self()); }
};

class late_r : public object_ix_ex<late_r, counter_vtbl_t, registry_wait::no> {
public:
    static constexpr const char* k_uid = "uid.test.refs.late";
};

class late_waiting_r : public object_ix_ex<late_waiting_r, counter_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.test.refs.late_waiting";
};

// Fills the header with the identifier and the value slot, then lets fill_object_table add the
// object part for counter_t; the returned header is what the registry takes.
template <class Record>
vtbl_m* fill(Record& record, const char* uid) {
    vtbl_header_init(record.intf.hdr, uid);
    record.intf.value = &binder::value;
    fill_object_table<counter_t>(record);
    return &record.intf.hdr;
}

class_record_t<counter_vtbl_t> g_counter_record;
// Runs at static initialisation, so counter_r::vtbl() already finds the table when the tests
// start.
const int g_registered = _autorun_help_get_result_(
    +[] { class_registry_register(fill(g_counter_record, counter_r::k_uid)); });

TEST(BioBase, CountsFromOneAndDestroysAtZero) {
    g_destroyed = 0;
    // create starts the count at 1; retain and release return the new count, and reaching 0 runs
    // the destructor.
    counter_t* c = counter_t::create();
    EXPECT_EQ(c->ref_count(), 1);
    EXPECT_EQ(c->value(), 42);
    EXPECT_EQ(c->retain(), 2);
    EXPECT_EQ(c->release(), 1);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(c->release(), 0);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(References, ReleaseKeepsPointerWhileOthersHoldTheObject) {
    g_destroyed = 0;
    counter_r a;
    EXPECT_FALSE(a);
    // On an empty reference retain and release do nothing and return 0.
    EXPECT_EQ(a.retain(), 0);
    EXPECT_EQ(a.release(), 0);

    a.x_new_instance();
    ASSERT_TRUE(a.x_valid());
    EXPECT_EQ(a->value(), 42);
    // b shares a's object with the count still 1, so b.retain returns 2; a.release leaves 1 and a
    // non-null, and b.release reaches 0, empties b and destroys.
    counter_r b = a;  // copying does not count
    EXPECT_EQ(b.retain(), 2);
    EXPECT_EQ(a.release(), 1);
    EXPECT_TRUE(a) << "a positive remaining count keeps the pointer";
    EXPECT_EQ(b.release(), 0);
    EXPECT_FALSE(b) << "the last release empties the reference";
    EXPECT_EQ(g_destroyed, 1);
}

TEST(References, NewInstanceOverwritesWithoutReleasing) {
    g_destroyed = 0;
    counter_r a;
    a.x_new_instance();
    counter_r first = a;
    // The first object is not released here; it needs its own release, which makes two
    // destructions.
    a.x_new_instance();
    EXPECT_FALSE(a == first);
    EXPECT_EQ(g_destroyed, 0);
    a.release();
    first.release();
    EXPECT_EQ(g_destroyed, 2);
}

TEST(References, TablesFollowTheInterfaceAtFixedDistances) {
    // The interface table is the header at the start of the record, and the object table is the
    // record's object member with the shared object identifier.
    EXPECT_EQ(reinterpret_cast<const vtbl_m*>(counter_r::vtbl()), &g_counter_record.intf.hdr);
    EXPECT_EQ(counter_r::object_vtbl(), &g_counter_record.object);
    EXPECT_STREQ(counter_r::object_vtbl()->hdr.uid, "uid.quenford.object");
}

TEST(References, NonWaitingKindSeesRegistrationLater) {
    // Before registration the non-waiting kind returns null; the next vtbl() call after
    // registering finds the table.
    EXPECT_EQ(late_r::vtbl(), nullptr);
    static class_record_t<counter_vtbl_t> record;
    class_registry_register(fill(record, late_r::k_uid));
    EXPECT_EQ(reinterpret_cast<const vtbl_m*>(late_r::vtbl()), &record.intf.hdr);
}

TEST(References, WaitingKindBlocksUntilRegistered) {
    static class_record_t<counter_vtbl_t> record;
    // The registrar registers after 20 ms, and vtbl() on the waiting kind blocks until then.
    std::thread registrar([] {
        sleep_ms(20);
        class_registry_register(fill(record, late_waiting_r::k_uid));
    });
    EXPECT_EQ(reinterpret_cast<const vtbl_m*>(late_waiting_r::vtbl()), &record.intf.hdr);
    registrar.join();
}

TEST(ReferencesDeathTest, WaitingKindOfAClassNeverRegisteredAbortsWithItsName) {
    // The threadsafe style runs the death statement in a freshly started process, since this
    // binary has other threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit is long by design; the death test only checks the message,
    // so shorten it through the helper directly.
    EXPECT_DEATH(
        {
            vtbl_m* slot = nullptr;
            class_registry_lookup("uid.test.refs.never", &slot);
            bas::detail::wait_for_registration("uid.test.refs.never", &slot,
                                               std::chrono::seconds(0));
        },
        "uid.test.refs.never");
}

TEST(Retained, HoldsAndSwapsCounts) {
    g_destroyed = 0;
    counter_t* x = counter_t::create();
    counter_t* y = counter_t::create();
    {
        // A null holder holds nothing; building from a pointer retains (2), copying retains (3),
        // assigning releases the old object and retains the new one, and bas::retain adds another
        // holder (4). Leaving the scope releases all of them, back to 1 each.
        retained<counter_t*> null_holder(nullptr);
        retained<counter_t*> hx(x);
        EXPECT_EQ(x->ref_count(), 2);
        retained<counter_t*> copy = hx;
        EXPECT_EQ(x->ref_count(), 3);
        retained<counter_t*> hy(y);
        copy = hy;  // releases x, retains y
        EXPECT_EQ(x->ref_count(), 2);
        EXPECT_EQ(y->ref_count(), 3);
        EXPECT_EQ(get_pointer(hy), y);
        auto r = bas::retain(y);
        EXPECT_EQ(y->ref_count(), 4);
    }
    EXPECT_EQ(x->ref_count(), 1);
    EXPECT_EQ(y->ref_count(), 1);
    x->release();
    y->release();
    EXPECT_EQ(g_destroyed, 2);
}

TEST(Retained, HoldsClientReferences) {
    g_destroyed = 0;
    counter_r a;
    a.x_new_instance();
    {
        // Holding a reference retains through it, so a.retain returns 3; after the scope the count
        // is back to 1 and the object survives until a's own release.
        retained<counter_r> held(a);
        EXPECT_EQ(held->value(), 42);
        EXPECT_EQ(a.retain(), 3);
        a.release();
    }
    EXPECT_EQ(g_destroyed, 0);
    a.release();
    EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
