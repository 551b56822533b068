// Searches on the phone's 192.168.1.x network inside a network namespace of
// the test's own: the network values come from the real provider (default
// route through 192.168.1.1 on lan0), the multicast search goes to
// 239.255.244.244:22000 and the answers come back to 239.255.244.245:22001.
// Skipped when the namespace cannot be made.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/lan_netns.h"
#include "support/responder.h"
#include "support/search_fixture.h"
#include "utility/broadcast_server.h"
#include "utility/lan_search_orders.h"

namespace {

using lan_test::num;
using lan_test::peer_log;
using lan_test::responder_t;
using lan_test::result_log;
using lan_test::search_param;
using std::chrono::milliseconds;

const auto* const g_netns = ::testing::AddGlobalTestEnvironment(new lan_test::lan_netns_env);

constexpr milliseconds k_short_second{10};
constexpr milliseconds k_quiet{300};

class MulticastSearchTest : public lan_test::search_test {
protected:
    void SetUp() override {
        search_test::SetUp();
        search_.x_new_instance();
    }
    void TearDown() override {
        if (search_.x_valid()) search_.release();
    }

    static std::vector<std::string> camera_args(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--mcast-if", lan_test::k_phone_ip, "--reply-addr",
                                         lan_test::k_phone_ip};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    static std::vector<std::string> via(const responder_t& r, const std::string& how,
                                        const std::string& kind) {
        std::vector<std::string> out;
        for (const std::string& l : r.received(kind))
            if (peer_log::field(l, "via") == how) out.push_back(l);
        return out;
    }

    result_log log_;
    device_search_r search_;
};

TEST_F(MulticastSearchTest, OneDatagramPerStartAndTheAnswersComeBackOnTheReplyGroup) {
    REQUIRE_LAN_NETNS();
    lan_test::scoped_second second(k_short_second);
    responder_t camera(camera_args({"--no-bcast"}));
    ASSERT_TRUE(camera.started()) << camera.process.error();

    ASSERT_EQ(search_.init(search_param(2, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(log_.wait_for(1));
    const result_log::item_t r = log_.at(0);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(LAN_TEXT(r.rec, dev_name), "Front Door");
    EXPECT_EQ(LAN_TEXT(r.rec, ip), lan_test::k_phone_ip);
    EXPECT_EQ(num(r.rec.port), 8080);
    EXPECT_EQ(LAN_TEXT(r.rec, sender_ip), lan_test::k_phone_ip);

    const std::vector<std::string> got = via(camera, "mcast", "search");
    ASSERT_EQ(got.size(), 1u);
    const _LOCAL_NET_INFO net{"192.168.1.23", "255.255.255.0", "192.168.1.1"};
    EXPECT_EQ(peer_log::bytes_of(got[0]), make_multicast_search_order(net));
    EXPECT_EQ(peer_log::field(got[0], "from"), std::string(lan_test::k_phone_ip) + ":22000");
    EXPECT_FALSE(test_support::wait_until([&] { return camera.searches() > 1; }, k_quiet))
        << "the multicast search is never resent";

    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return camera.searches() == 2; }));
    ASSERT_TRUE(log_.wait_for(2));
    end_search(search_, log_);
}

// Mode 3, as the application opens it: the broadcast goes to the phone
// network's directed broadcast address and the multicast to its group; the
// camera answers both; reset orders go out on both.
TEST_F(MulticastSearchTest, BothTransportsOnThePhonesNetwork) {
    REQUIRE_LAN_NETNS();
    lan_test::scoped_second second(std::chrono::milliseconds(3600 * 1000));
    responder_t camera(camera_args({"--bcast-addr", "192.168.1.255"}));
    ASSERT_TRUE(camera.started()) << camera.process.error();

    ASSERT_EQ(search_.init(search_param(3, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(log_.wait_for(2));
    ASSERT_TRUE(test_support::wait_until([&] { return camera.searches() == 2; }));
    const std::vector<std::string> bcast = via(camera, "bcast", "search");
    ASSERT_EQ(bcast.size(), 1u);
    EXPECT_EQ(peer_log::field(bcast[0], "bytes"), "90");
    EXPECT_EQ(peer_log::field(bcast[0], "from"), std::string(lan_test::k_phone_ip) + ":21000");
    EXPECT_EQ(via(camera, "mcast", "search").size(), 1u);

    _RESET_IP_INL reset{};
    reset.sn = "QV0123456789A";
    reset.set_ip = "192.168.1.50";
    ASSERT_EQ(search_.reset_ip(reset), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return camera.received("reset").size() == 2; }));
    EXPECT_EQ(via(camera, "bcast", "reset").size(), 1u);
    EXPECT_EQ(via(camera, "mcast", "reset").size(), 1u);
    EXPECT_NE(peer_log::bytes_of(camera.received("reset")[0]).find("<SETIP>192.168.1.50</SETIP>"),
              std::string::npos);
    end_search(search_, log_);
}

// Empty receives on the reply group carry no answer and produce no record;
// short answers count there (only the broadcast port drops them).
TEST_F(MulticastSearchTest, EmptyDatagramsGiveNoRecord) {
    REQUIRE_LAN_NETNS();
    ASSERT_EQ(search_.init(search_param(2, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    // The start has joined the reply group once the strand has run it.
    device_search_impl* impl = lan_test::object_of(search_)->impl();
    ASSERT_TRUE(lan_test::run_on_strand(impl->get_strand(), [] {}));

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    in_addr out_if{};
    inet_pton(AF_INET, lan_test::k_phone_ip, &out_if);
    ASSERT_EQ(::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out_if, sizeof out_if), 0);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(k_lan_reply_port);
    inet_pton(AF_INET, k_lan_reply_group, &group.sin_addr);
    const std::string tiny = "<M><SN>tiny</SN></M>";
    for (const std::string& d : {std::string(), tiny})
        ASSERT_EQ(
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group),
            static_cast<ssize_t>(d.size()));
    ::close(fd);

    ASSERT_TRUE(log_.wait_for(1));
    EXPECT_EQ(LAN_TEXT(log_.at(0).rec, sn), "tiny");
    EXPECT_TRUE(log_.stays_at_most(1, k_quiet));
    end_search(search_, log_);
}

}  // namespace
