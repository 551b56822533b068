/*
 * Checks that calling the bas and utility module start-up functions again, once and twice, leaves
 * the timer class registered during static initialisation unchanged.
 */
#include <gtest/gtest.h>

#include "bas/registry.h"

namespace {

TEST(ModuleInit, RunningTheStartUpAgainChangesNothing) {
    vtbl_m* slot = nullptr;
    vtbl_m* timer_before = class_registry_lookup("uid.impl.bas.timer", &slot);
    ASSERT_NE(timer_before, nullptr) << "registered during static initialisation";
    module_init_bas();
    module_init_utility();
    module_init_utility();
    EXPECT_EQ(class_registry_lookup("uid.impl.bas.timer", &slot), timer_before);
}

}  // namespace
