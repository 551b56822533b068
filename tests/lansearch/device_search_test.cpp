// The search object's states and answers, its transports per mode, and its
// refusal of networks it must not search. Nothing here sends a datagram.

#include <gtest/gtest.h>

#include <vector>

#include "bas/registry.h"
#include "support/lan_netns.h"
#include "support/search_fixture.h"
#include "utility/broadcast_server.h"
#include "utility/utility_errors.h"

namespace {

using lan_test::result_log;
using lan_test::search_param;

const auto* const g_netns = ::testing::AddGlobalTestEnvironment(new lan_test::lan_netns_env);

class DeviceSearchTest : public lan_test::search_test {
protected:
    void SetUp() override {
        search_test::SetUp();
        lan_test::set_fake_net("192.168.1.23", "255.255.255.0", "192.168.1.1");
        search_.x_new_instance();
        ASSERT_TRUE(search_.x_valid());
    }

    void TearDown() override {
        if (search_.x_valid()) search_.release();
    }

    // Lists each transport's server_kind in the impl's order, so a test can check both which
    // transports exist and their order; before any init the impl is null and the list is empty.
    std::vector<int> kinds() {
        std::vector<int> out;
        device_search_impl* impl = lan_test::object_of(search_)->impl();
        if (impl)
            for (search_server_t* s : impl->transports()) out.push_back(s->server_kind());
        return out;
    }

    lan_test::scoped_fake_net fake_;
    result_log log_;
    device_search_r search_;
};

// Running the module's initialisation a second time leaves the registered vtable pointer as it
// was, so registration is not repeated or replaced.
TEST_F(DeviceSearchTest, RegisteredUnderItsIdentifierOnce) {
    const device_search_vtbl_t* before = device_search_r::device_search_vtbl();
    ASSERT_NE(before, nullptr);
    module_init_utility();
    EXPECT_EQ(device_search_r::device_search_vtbl(), before);
    end_search(search_, log_);
}

// Before init, every operation answers 1, uninit included.
TEST_F(DeviceSearchTest, OperationsBeforeInitAnswerOne) {
    EXPECT_EQ(search_.search(), 1);
    EXPECT_EQ(search_.reset_ip(_RESET_IP_INL{}), 1);
    EXPECT_EQ(search_.config_info(_CONFIG_SN_LOT_UPDATE_INFO{}), 1);
    EXPECT_EQ(search_.uninit(), 1);
    end_search(search_, log_, false);
}

// A second init answers 1 while the object is initialised, and a second uninit answers 1 once it
// is not; after uninit, an init with mode 2 takes effect again, leaving only the kind-2 transport.
TEST_F(DeviceSearchTest, InitOnceUntilUninit) {
    EXPECT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    EXPECT_EQ(search_.init(search_param(1, 0, log_.callback())), 1);
    EXPECT_EQ(search_.uninit(), 0);
    EXPECT_EQ(search_.uninit(), 1);
    EXPECT_EQ(search_.init(search_param(2, 0, log_.callback())), 0);
    EXPECT_EQ(kinds(), std::vector<int>{2});
    end_search(search_, log_);
}

// A phone whose network is unknown, or whose gateway lies outside
// 192.168.0.0/16, does not search: init answers the network code, makes no
// transport, and the object stays initialised (init 1, the rest 0) until
// uninit. A release without uninit after it leaks nothing.
TEST_F(DeviceSearchTest, NetworksThatAreNotSearched) {
    struct case_t {
        const char* name;
        bool ok;
        const char* ip;
        const char* mask;
        const char* gateway;
    };
    const case_t cases[] = {
        {"gateway 10.0.0.1", true, "10.0.0.23", "255.0.0.0", "10.0.0.1"},
        {"no network", false, "", "", ""},
        {"no address", true, "", "255.255.255.0", "192.168.1.1"},
        {"no mask", true, "192.168.1.23", "", "192.168.1.1"},
        {"no gateway", true, "192.168.1.23", "255.255.255.0", ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        lan_test::set_fake_net(c.ip, c.mask, c.gateway);
        lan_test::fake_net().ok = c.ok;
        device_search_r s;
        s.x_new_instance();
        // Every case gets the network code, yet the next init answers 1: the failed init still
        // leaves the object initialised.
        EXPECT_EQ(s.init(search_param(3, 0, log_.callback())), k_util_err_no_network);
        EXPECT_EQ(s.init(search_param(3, 0, log_.callback())), 1);
        EXPECT_EQ(s.search(), 0);
        EXPECT_EQ(s.reset_ip(_RESET_IP_INL{}), 0);
        EXPECT_EQ(s.config_info(_CONFIG_SN_LOT_UPDATE_INFO{}), 0);
        ASSERT_NE(lan_test::object_of(s)->impl(), nullptr);
        // The impl exists but has no transports and is already closing, which is why search,
        // reset_ip and config_info answer 0 while sending nothing.
        EXPECT_TRUE(lan_test::object_of(s)->impl()->transports().empty()) << "nothing to send on";
        EXPECT_TRUE(lan_test::object_of(s)->impl()->closing());
        end_search(s, log_, false);
    }
    // The fake network is shared by every test, so ok is restored for those that follow this one.
    lan_test::fake_net().ok = true;
}

TEST_F(DeviceSearchTest, ModeChoosesTheTransportsBroadcastFirst) {
    struct case_t {
        uint32_t mode;
        std::vector<int> kinds;
    };
    // Modes 1 and 2 each give one transport; 0, 3 and any other value such as 77 give both, with
    // kind 1 (broadcast) first.
    const case_t cases[] = {{1, {1}}, {2, {2}}, {0, {1, 2}}, {3, {1, 2}}, {77, {1, 2}}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(search_.init(search_param(c.mode, 0, log_.callback())), 0);
        EXPECT_EQ(kinds(), c.kinds);
        EXPECT_EQ(search_.uninit(), 0);
    }
    end_search(search_, log_, false);
}

// The period reaches every transport (0 meaning 5 seconds), and the
// parameter's own network texts are carried but never used.
TEST_F(DeviceSearchTest, PeriodAndNetworkReachTheTransports) {
    struct case_t {
        uint32_t resend_seconds;
        unsigned expected;
    };
    // A period of 0 becomes 5 and other values pass unchanged; mode 3 makes two transports, hence
    // the vectors of two.
    for (const case_t c : {case_t{0, 5}, case_t{2, 2}, case_t{3600, 3600}}) {
        SCOPED_TRACE(c.resend_seconds);
        _DEVICE_SEARCH_PARAM_INL param = search_param(3, c.resend_seconds, log_.callback());
        param.ip = "10.9.9.9";
        param.mask = "255.0.0.0";
        param.gateway = "10.9.9.1";
        ASSERT_EQ(search_.init(param), 0);
        device_search_impl* impl = lan_test::object_of(search_)->impl();
        // The 10.9.9.x texts in the parameter are ignored: the impl and each transport take the
        // address from the fake network set in SetUp.
        EXPECT_STREQ(impl->net_info().ip, "192.168.1.23");
        std::vector<unsigned> periods;
        std::vector<std::string> ips;
        // The transports' settings are read on the impl's strand, the strand the transports are
        // driven on.
        ASSERT_TRUE(lan_test::run_on_strand(impl->get_strand(), [&] {
            for (search_server_t* s : impl->transports()) {
                periods.push_back(s->resend_seconds());
                ips.push_back(s->get_local_net_info().ip);
            }
        }));
        EXPECT_EQ(periods, std::vector<unsigned>(2, c.expected));
        EXPECT_EQ(ips, std::vector<std::string>(2, "192.168.1.23"));
        EXPECT_EQ(search_.uninit(), 0);
    }
    end_search(search_, log_, false);
}

// Release without uninit after a good init: the destruction ends the search
// and every object it made goes.
TEST_F(DeviceSearchTest, ReleaseWithoutUninitEndsTheSearch) {
    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    end_search(search_, log_, false);
}

// With a 1000 ms second, the period is seconds times 1000, capped at 2147483647: 2147483 gives
// 2147483000, still in range, while 2147484 would give 2147484000, so it is clamped, as is
// 0xFFFFFFFF; this test needs no fixture.
TEST(DeviceSearchPeriod, LongPeriodsAreClampedToTheTimersRange) {
    lan_test::scoped_second second(std::chrono::milliseconds(1000));
    EXPECT_EQ(lan_search_period_ms(5), 5000);
    EXPECT_EQ(lan_search_period_ms(2147483), 2147483000);
    EXPECT_EQ(lan_search_period_ms(2147484), 2147483647);
    EXPECT_EQ(lan_search_period_ms(0xFFFFFFFFu), 2147483647);
}

}  // namespace
