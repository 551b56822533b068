#pragma once
// A registered kind is reached through its interface table; the object
// table must hang right behind it, owned by it, and end the chain.

#include <gtest/gtest.h>

#include "bas/class_record.h"

namespace test_support {

template <class Ref>
void expect_interface_then_object_table(const char* uid) {
    SCOPED_TRACE(uid);
    const auto* intf = Ref::vtbl();
    ASSERT_NE(intf, nullptr);
    EXPECT_STREQ(intf->hdr.uid, uid);
    const object_vtbl_t* object = Ref::object_vtbl();
    EXPECT_STREQ(object->hdr.uid, "uid.quenford.object");
    EXPECT_EQ(intf->hdr.next, &object->hdr);
    EXPECT_EQ(object->hdr.owner, &intf->hdr);
    EXPECT_EQ(object->hdr.next, nullptr);
}

}  // namespace test_support
