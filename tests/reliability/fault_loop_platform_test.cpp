// Every I/O step of a SOAP request to the platform failed in turn: the
// generic request and an alarm page, each on the sign-in's kept connection
// and on a connection of its own, with a refused connection, a reset, a
// platform that closes, and one-byte reads at step 0, 1, 2, ... until the
// fault no longer fires.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "reliability/support/fault_platform_ops.h"

namespace {

using namespace fault_test;

// Replies reach the client in pieces of this many bytes, each a step, so
// that faults part a reply's header from its body and cut both.
constexpr std::size_t k_reply_piece = 128;

enum class platform_op { generic, generic_kept, alarm_page, alarm_page_kept };

const char* op_name(platform_op op) {
    switch (op) {
        case platform_op::generic:
            return "GenericRequest";
        case platform_op::generic_kept:
            return "GenericRequestKept";
        case platform_op::alarm_page:
            return "AlarmPage";
        case platform_op::alarm_page_kept:
            return "AlarmPageKept";
    }
    return "?";
}

class PlatformFaultLoop : public ::testing::TestWithParam<std::tuple<platform_op, fault_kind>> {
protected:
    void SetUp() override { ASSERT_EQ(sdk_init(), SDK_OK); }
};

TEST_P(PlatformFaultLoop, EveryStepFailsWithItsCodeOrSucceeds) {
    const auto [op, kind] = GetParam();
    proxied_platform env(k_reply_piece);
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    // The connection of a request that the previous one kept open.
    const int kept = 60;
    switch (op) {
        case platform_op::generic:
            return run_fault_loop(std::make_shared<generic_request_op>(env, 0), env.proxy, kind,
                                  {SDK_ERR_WEB_FAILED});
        case platform_op::generic_kept:
            return run_fault_loop(std::make_shared<generic_request_op>(env, kept), env.proxy, kind,
                                  {SDK_ERR_WEB_FAILED});
        case platform_op::alarm_page:
            return run_fault_loop(std::make_shared<alarm_page_op>(env, 0), env.proxy, kind,
                                  {SDK_ERR_ALARM_PAGE});
        case platform_op::alarm_page_kept:
            return run_fault_loop(std::make_shared<alarm_page_op>(env, kept), env.proxy, kind,
                                  {SDK_ERR_ALARM_PAGE});
    }
}

std::string platform_loop_name(const ::testing::TestParamInfo<PlatformFaultLoop::ParamType>& info) {
    return fault_test_name(op_name(std::get<0>(info.param)), std::get<1>(info.param));
}

// Requests on a fresh connection meet every fault; those on a kept-alive
// connection meet the faults of its byte stream.
INSTANTIATE_TEST_SUITE_P(fault_loop_platform, PlatformFaultLoop,
                         ::testing::Combine(::testing::Values(platform_op::generic,
                                                              platform_op::alarm_page),
                                            all_fault_kinds()),
                         platform_loop_name);
INSTANTIATE_TEST_SUITE_P(fault_loop_platform_kept, PlatformFaultLoop,
                         ::testing::Combine(::testing::Values(platform_op::generic_kept,
                                                              platform_op::alarm_page_kept),
                                            stream_fault_kinds()),
                         platform_loop_name);

}  // namespace
