/*
 * Checks that the socket, UDP socket, connector and acceptor classes register their tables as one
 * record, with the interface table first, then the object and active-object tables chained behind
 * it. Each chained table points back to the interface table as its owner, and the chain ends after
 * the active-object table. The tests also show that the object table creates and counts a real
 * object, that running module init and registration again changes nothing, and that each reference
 * type reaches its strand through the active-object table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bas/class_record.h"
#include "bas/net/acceptor.h"
#include "bas/net/connector_ref.h"
#include "bas/net/net_classes.h"
#include "bas/net/socket_ref.h"
#include "bas/net/udp_socket_ref.h"
#include "bas/registry.h"

namespace {

// One static slot is shared by every lookup in this file.
const vtbl_m* lookup(const char* uid) {
    static vtbl_m* slot = nullptr;
    return class_registry_lookup(uid, &slot);
}

// Every net class registers its interface table, then the object table and
// the active-object table chained behind it, contiguous in one record.
TEST(NetRegistration, FourClassesWithThreeChainedTables) {
    struct case_t {
        const char* uid;
        std::size_t intf_size;
    } cases[] = {
        {socket_r::k_uid, sizeof(socket_vtbl_t)},
        {udp_socket_r::k_uid, sizeof(udp_socket_vtbl_t)},
        {connector_r::k_uid, sizeof(connector_vtbl_t)},
        {k_uid_acceptor, sizeof(acceptor_vtbl_t)},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.uid);
        const vtbl_m* intf = lookup(c.uid);
        ASSERT_NE(intf, nullptr);
        EXPECT_STREQ(intf->uid, c.uid);
        EXPECT_EQ(intf->owner, intf);
        // The object table starts right after an interface table of the class's own size, so the
        // size taken from the case table sets the offset.
        const auto* object = reinterpret_cast<const object_vtbl_t*>(
            reinterpret_cast<const char*>(intf) + c.intf_size);
        ASSERT_EQ(intf->next, &object->hdr);
        EXPECT_STREQ(object->hdr.uid, k_uid_object);
        EXPECT_EQ(object->hdr.owner, intf);
        const auto* active = reinterpret_cast<const active_object_vtbl_t*>(object + 1);
        ASSERT_EQ(object->hdr.next, &active->hdr);
        EXPECT_STREQ(active->hdr.uid, k_uid_active_object);
        EXPECT_EQ(active->hdr.owner, intf);
        EXPECT_EQ(active->hdr.next, nullptr);

        // The object table creates and counts a real object.
        void* obj = object->create();
        ASSERT_NE(obj, nullptr);
        // A new object starts with one reference; retain takes it to 2, and two releases bring it
        // to 0.
        EXPECT_EQ(object->retain(obj), 2);
        EXPECT_EQ(object->release(obj), 1);
        EXPECT_EQ(object->release(obj), 0);
    }
}

TEST(NetRegistration, RepeatedModuleInitChangesNothing) {
    const vtbl_m* before = lookup(socket_r::k_uid);
    const vtbl_m* chain = before->next;
    // Repeating init and registration must keep the same record and the same chain.
    module_init_net();
    register_net_classes();
    EXPECT_EQ(lookup(socket_r::k_uid), before);
    EXPECT_EQ(before->next, chain);
    EXPECT_EQ(reinterpret_cast<const vtbl_m*>(socket_r::vtbl()), before);
}

TEST(NetRegistration, ReferenceKindsReachTheirActiveObjectTable) {
    socket_r s;
    s.x_new_instance();
    strand_r strand;
    strand.x_new_instance();
    s.set_strand(strand);
    EXPECT_EQ(s.get_strand(), strand);
    // The close is queued on the strand and keeps the object alive until it has run, so releasing
    // right after is allowed.
    s.close();  // queued on the strand, holding the object until it has run
    s.release();

    connector_r c;
    c.x_new_instance();
    c.open(strand);
    EXPECT_EQ(c.get_strand(), strand);
    // A return of 0 shows that the test held the last reference.
    EXPECT_EQ(c.release(), 0);

    udp_socket_r u;
    u.x_new_instance();
    // The UDP socket has no strand set, yet asking for one yields a valid strand.
    EXPECT_TRUE(static_cast<bool>(u.get_strand()));  // created at first need
    EXPECT_EQ(u.release(), 0);
    strand.release();
}

}  // namespace
