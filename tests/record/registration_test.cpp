/*
 * Checks that the three local file classes can be looked up in the class registry by their uid.
 * Each table must carry that uid and chain to the base object table. A later module_init_utility
 * call must leave those same tables in place. It also checks the reference count of a writer
 * instance.
 */
#include <gtest/gtest.h>

#include "bas/registry.h"
#include "utility/local_capture.h"
#include "utility/local_playback.h"
#include "utility/local_record.h"

namespace {

TEST(Registration, TheLocalFileClassesRegisterOnceWithTheirObjectTables) {
    const char* const uids[] = {local_record_r::k_uid, local_playback_r::k_uid,
                                local_capture_r::k_uid};
    vtbl_m* before[3] = {};
    for (int i = 0; i < 3; ++i) {
        vtbl_m* slot = nullptr;
        before[i] = class_registry_lookup(uids[i], &slot);
        ASSERT_NE(before[i], nullptr) << uids[i];
        EXPECT_STREQ(before[i]->uid, uids[i]);
        ASSERT_NE(before[i]->next, nullptr);
        EXPECT_STREQ(before[i]->next->uid, "uid.quenford.object");
    }
    // The module init runs again here, and the lookups below must return the same table pointers
    // as before, so nothing is registered twice.
    module_init_utility();
    for (int i = 0; i < 3; ++i) {
        vtbl_m* slot = nullptr;
        EXPECT_EQ(class_registry_lookup(uids[i], &slot), before[i]) << uids[i];
    }
    // Each creates objects with a count of 1 that the last release destroys.
    local_record_r w;
    w.x_new_instance();
    ASSERT_TRUE(w.x_valid());
    EXPECT_EQ(w.retain(), 2);
    EXPECT_EQ(w.release(), 1);
    EXPECT_EQ(w.release(), 0);
    EXPECT_FALSE(w.x_valid());
}

}  // namespace
