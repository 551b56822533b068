// A platform session signed out while other threads load through it and the
// platform is slow to answer: the sign-out from the test's thread, two at
// once, one while the platform drops every connection, and one whose own
// request the platform holds back, fifty times. Every call racing the
// sign-out returns with a documented answer, calls after it find the handle
// empty, and nothing of the session outlives its last request.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "bas/asio_svc.h"
#include "bas/support/strand_count.h"
#include "reliability/support/teardown_probe.h"
#include "sdk/sdk.h"
#include "sdk/sdk_codes.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_errors.h"

namespace {

using namespace teardown_test;

enum class logout_way { caller, two_logouts, connections_dropped, slow_logout };
constexpr logout_way k_logout_ways[] = {logout_way::caller, logout_way::two_logouts,
                                        logout_way::connections_dropped, logout_way::slow_logout};

const char* name_of(logout_way w) {
    switch (w) {
        case logout_way::caller:
            return "sign-out from the test's thread";
        case logout_way::two_logouts:
            return "two sign-outs on two threads";
        case logout_way::connections_dropped:
            return "sign-out while the platform drops its connections";
        case logout_way::slow_logout:
            return "sign-out whose request the platform holds back";
    }
    return "?";
}

// How long the platform holds back the answers the cycle scripts, so that
// requests are under way when the sign-out comes.
const char* const k_delay_ms = "20";

// What a load racing the sign-out may answer: done, the handle already
// empty, or a failure of the transport the sign-out ended under it (which
// the time call answers as 0x1000003, its answer to any failed request).
bool expected_answer(const char* call, int r) {
    if (std::string(call) == "time")
        return r == SDK_OK || r == SDK_ERR_NO_OBJECT || r == SDK_ERR_PARAM;
    for (uint32_t code :
         {k_websvc_io_failed, k_websvc_bad_status, k_websvc_cancelled, k_websvc_bad_reply})
        if (r == sdk_masked(static_cast<int>(code))) return true;
    return r == SDK_OK || r == SDK_ERR_NO_OBJECT;
}

class TeardownPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        strands_before_ = asio_svc_get()->strand_count();
        ASSERT_TRUE(peer_->started()) << peer_->error();
        const std::string groups = sdk_test::group_json(5, 0, "Shop", "1");
        const std::string devices =
            sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door");
        ASSERT_EQ(peer_->control("fixture " + sdk_test::account_json(groups, devices)), "ok");
    }
    void script(const std::string& command) {
        ASSERT_EQ(peer_->control("script " + command), "ok") << command;
    }

    int64_t strands_before_ = 0;
    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
    odd_answers odd_{&expected_answer};
};

TEST_F(TeardownPlatform, SignOutWhileLoadsAreUnderWay) {
    for (int i = 0; i < k_cycles; ++i) {
        const logout_way way =
            k_logout_ways[static_cast<std::size_t>(i) % std::size(k_logout_ways)];
        SCOPED_TRACE(cycle_trace(way, i));
        sdk_test::login_param login(peer_->port());
        sdk_server_handle server = nullptr;
        ASSERT_EQ(bounded([&] { return sdk_server_login(&login.p, &server, nullptr, 0); }), SDK_OK);

        script(std::string("GetGroupList delay ") + k_delay_ms);
        script(std::string("GetTime delay ") + k_delay_ms);
        if (way == logout_way::slow_logout) script(std::string("Logout delay ") + k_delay_ms);
        std::atomic<bool> signed_out{false};
        std::atomic<int> loads{0};
        auto loader = [&](const char* name, int (*load)(sdk_server_handle)) {
            return [&, name, load] {
                for (;;) {
                    const bool after = signed_out.load();
                    const int r = load(server);
                    loads.fetch_add(1);
                    odd_.note(name, r);
                    // Begun after the sign-out had returned: the handle is empty.
                    if (after) {
                        EXPECT_EQ(r, SDK_ERR_NO_OBJECT) << name;
                        return;
                    }
                }
            };
        };
        side_call groups(loader("group list", &sdk_server_get_group_list));
        side_call times(loader("time", [](sdk_server_handle s) {
            int64_t t = 0;
            return sdk_server_get_time(s, &t);
        }));
        side_call user(loader("user record", [](sdk_server_handle s) {
            _USER_INFO* info = nullptr;
            return sdk_server_get_user_info(s, &info);
        }));
        ASSERT_TRUE(test_support::wait_until([&] { return loads.load() >= 3; }));

        const auto logout = [&] { return sdk_server_logout(server); };
        switch (way) {
            case logout_way::caller:
            case logout_way::slow_logout:
                EXPECT_EQ(bounded(logout), SDK_OK);
                break;
            case logout_way::connections_dropped: {
                side_call drop([&] { EXPECT_EQ(peer_->control("close-all"), "ok"); });
                EXPECT_EQ(bounded(logout), SDK_OK);
                break;
            }
            case logout_way::two_logouts: {
                std::atomic<int> ok{0};
                auto one = [&] {
                    const int r = logout();
                    if (r == SDK_OK) ok.fetch_add(1);
                    EXPECT_TRUE(r == SDK_OK || r == SDK_ERR_NO_OBJECT) << r;
                };
                { side_call a(one), b(one); }
                EXPECT_EQ(ok.load(), 1) << "exactly one sign-out ends the session";
                break;
            }
        }
        signed_out.store(true);
        groups.finish();
        times.finish();
        user.finish();
        EXPECT_EQ(sdk_server_logout(server), SDK_ERR_NO_OBJECT);
        ASSERT_EQ(peer_->control("clear-scripts"), "ok");
        EXPECT_TRUE(test_support::strands_back_to(strands_before_))
            << "the session outlived its sign-out and its last request";
    }
    EXPECT_EQ(odd_.text(), "");
}

}  // namespace
