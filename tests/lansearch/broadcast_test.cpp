// Broadcast searches against the simulated camera on the loopback network:
// the phone is a loopback address of this process's own with mask
// 255.0.0.0, so its broadcasts go to 127.255.255.255:21000, where the
// responder listens. Runs in a private network namespace when one can be
// made, on the host's loopback otherwise; never on a real network.

#include <gtest/gtest.h>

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
using lan_test::responder_t;
using lan_test::result_log;
using lan_test::search_param;
using std::chrono::milliseconds;

const auto* const g_netns = ::testing::AddGlobalTestEnvironment(new lan_test::lan_netns_env);

// With a 10 ms second the default period of 5 seconds passes in 50 ms.
constexpr milliseconds k_short_second{10};
// Long enough that no resend happens while a test runs.
constexpr milliseconds k_long_second{3600 * 1000};
// How long a count must stay unchanged to show that nothing more is sent:
// several periods of the short second.
constexpr milliseconds k_quiet{300};
// Quiet times a count may take to stop growing after the search has ended.
constexpr int k_settle_tries = 10;

constexpr const char* k_gateway = "192.168.1.1";
constexpr const char* k_mask = "255.0.0.0";

const std::string k_search_order =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <Order>DevConfig</Order>\n"
    "</Message>\n";

class BroadcastSearchTest : public lan_test::search_test {
protected:
    void SetUp() override {
        search_test::SetUp();
        phone_ = lan_test::own_loopback_address();
        lan_test::set_fake_net(phone_.c_str(), k_mask, k_gateway);
        search_.x_new_instance();
    }
    void TearDown() override {
        if (search_.x_valid()) search_.release();
    }

    std::vector<std::string> responder_args(std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"--only-from", phone_};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    broadcast_server* transport() {
        return static_cast<broadcast_server*>(
            lan_test::object_of(search_)->impl()->transports().at(0));
    }

    // The responder's count of kind stays at n for the quiet time.
    static bool stays(const responder_t& r, const std::string& kind, int n) {
        return !test_support::wait_until(
            [&] { return static_cast<int>(r.received(kind).size()) > n; }, k_quiet);
    }
    // Whether the count of kind stops growing once the search has ended.
    // Datagrams sent just before the end may still be on their way to the
    // responder (and its log) on a busy machine; a resend that went on would
    // keep the count growing through every quiet time.
    static bool settles(const responder_t& r, const std::string& kind) {
        for (int i = 0; i < k_settle_tries; ++i)
            if (stays(r, kind, static_cast<int>(r.received(kind).size()))) return true;
        return false;
    }

    lan_test::scoped_fake_net fake_;
    std::string phone_;
    result_log log_;
    device_search_r search_;
};

TEST_F(BroadcastSearchTest, FindsTheResponderRepeatsEveryPeriodAndStopsAtUninit) {
    lan_test::scoped_second second(k_short_second);
    responder_t camera(responder_args());
    ASSERT_TRUE(camera.started()) << camera.process.error();

    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(camera.log.wait_count("sent ", 3)) << "the search is resent every period";
    for (const std::string& line : camera.received("search")) {
        EXPECT_EQ(lan_test::peer_log::field(line, "bytes"), "90");
        EXPECT_EQ(lan_test::peer_log::bytes_of(line), k_search_order);
        EXPECT_EQ(lan_test::peer_log::field(line, "from"), phone_ + ":21000");
    }
    // Every answer is its own result: nothing is merged.
    ASSERT_TRUE(log_.wait_for(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const result_log::item_t r = log_.at(i);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(LAN_TEXT(r.rec, dev_name), "Front Door");
        EXPECT_EQ(LAN_TEXT(r.rec, sn), "QV0123456789A");
        EXPECT_EQ(num(r.rec.port), 8080);
        EXPECT_EQ(LAN_TEXT(r.rec, ip), "127.0.0.1");
        EXPECT_EQ(num(r.rec.video_channel), 4);
        EXPECT_EQ(LAN_TEXT(r.rec, channel_name), "ch1,ch2,ch3,ch4");
        EXPECT_EQ(LAN_TEXT(r.rec, sender_ip), "127.0.0.1");
    }
    unsigned period = 0;
    std::string target;
    ASSERT_TRUE(lan_test::run_on_strand(transport()->get_strand(), [&] {
        period = transport()->resend_seconds();
        target = transport()->broadcast_address();
    }));
    EXPECT_EQ(period, 5u);
    EXPECT_EQ(target, "127.255.255.255");

    end_search(search_, log_);
    EXPECT_TRUE(settles(camera, "search")) << "the resends end with uninit";
}

TEST_F(BroadcastSearchTest, ReleaseWithoutUninitStopsTheBroadcasts) {
    lan_test::scoped_second second(k_short_second);
    responder_t camera(responder_args({"--reply", "none"}));
    ASSERT_TRUE(camera.started()) << camera.process.error();
    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(camera.log.wait_count("recv ", 2));
    end_search(search_, log_, false);
    EXPECT_TRUE(settles(camera, "search"));
}

// Broadcast datagrams of 100 bytes or less are other phones' orders, not
// answers: two cameras answer each search, one with 100 bytes, one with 101.
TEST_F(BroadcastSearchTest, AnswersOfAHundredBytesOrLessAreDropped) {
    lan_test::scoped_second second(k_short_second);
    responder_t short_answer(
        responder_args({"--reply", "sized", "--size", "100", "--reply-addr", "127.0.0.2"}));
    responder_t long_answer(
        responder_args({"--reply", "sized", "--size", "101", "--reply-addr", "127.0.0.3"}));
    ASSERT_TRUE(short_answer.started()) << short_answer.process.error();
    ASSERT_TRUE(long_answer.started()) << long_answer.process.error();

    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(short_answer.log.wait_count("sent ", 3));
    ASSERT_TRUE(long_answer.log.wait_count("sent ", 3));
    EXPECT_EQ(lan_test::peer_log::field(short_answer.log.lines_with("sent ").at(0), "bytes"),
              "100");
    ASSERT_TRUE(log_.wait_for(2));
    end_search(search_, log_);
    for (std::size_t i = 0; i < log_.size(); ++i) {
        EXPECT_EQ(LAN_TEXT(log_.at(i).rec, sender_ip), "127.0.0.3");
        EXPECT_EQ(LAN_TEXT(log_.at(i).rec, dev_name), std::string(63, 'a'));
    }
}

// Answers that are not XML, too long, or with every text too long for its
// field: each gives one bounded record.
TEST_F(BroadcastSearchTest, OddAnswersGiveBoundedRecords) {
    lan_test::scoped_second second(k_long_second);
    struct case_t {
        const char* reply;
        void (*check)(const _DEVICE_SEARCH_RES_INL&);
    };
    const case_t cases[] = {
        {"nonxml",
         [](const _DEVICE_SEARCH_RES_INL& rec) {
             // Read as a reply without fields; the sender still shows who
             // answered.
             EXPECT_EQ(LAN_TEXT(rec, dev_name), "");
             EXPECT_EQ(num(rec.port), 0);
             EXPECT_EQ(num(rec.update), 0);
             EXPECT_EQ(LAN_TEXT(rec, sender_ip), "127.0.0.1");
         }},
        {"oversized",
         [](const _DEVICE_SEARCH_RES_INL& rec) {
             EXPECT_EQ(LAN_TEXT(rec, dev_name), "Front Door") << "read before the cut";
             EXPECT_EQ(LAN_TEXT(rec, sn), "") << "behind the cut at 2047 bytes";
             EXPECT_EQ(num(rec.port), 0);
         }},
        {"longfields",
         [](const _DEVICE_SEARCH_RES_INL& rec) {
             EXPECT_EQ(LAN_TEXT(rec, dev_name), std::string(63, 'D'));
             EXPECT_EQ(LAN_TEXT(rec, mac), std::string(19, 'M'));
             EXPECT_EQ(LAN_TEXT(rec, channel_name), std::string(259, 'C'));
             EXPECT_EQ(LAN_TEXT(rec, ip), std::string(31, '1'));
             EXPECT_EQ(num(rec.port), 8080);
             EXPECT_EQ(num(rec.video_channel), 2147483647);
             EXPECT_EQ(LAN_TEXT(rec, sender_ip), "127.0.0.1");
         }},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.reply);
        responder_t camera(responder_args({"--reply", c.reply}));
        ASSERT_TRUE(camera.started()) << camera.process.error();
        result_log results;
        device_search_r s;
        s.x_new_instance();
        ASSERT_EQ(s.init(search_param(1, 0, results.callback())), 0);
        ASSERT_EQ(s.search(), 0);
        ASSERT_TRUE(results.wait_for(1));
        EXPECT_EQ(results.at(0).error, 0);
        c.check(results.at(0).rec);
        end_search(s, results);
    }
}

// A second search sends at once, on the socket of the first: with a period
// of hours, only the starts can have sent.
TEST_F(BroadcastSearchTest, SecondStartSendsAtOnceOnTheSameSocket) {
    lan_test::scoped_second second(k_long_second);
    responder_t camera(responder_args({"--reply", "none"}));
    ASSERT_TRUE(camera.started()) << camera.process.error();
    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(camera.log.wait_count("recv ", 1));
    void* first = nullptr;
    ASSERT_TRUE(lan_test::run_on_strand(transport()->get_strand(),
                                        [&] { first = transport()->socket().x_self(); }));
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(camera.log.wait_count("recv ", 2));
    void* second_socket = nullptr;
    ASSERT_TRUE(lan_test::run_on_strand(transport()->get_strand(),
                                        [&] { second_socket = transport()->socket().x_self(); }));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second_socket, first);
    for (const std::string& line : camera.received("search"))
        EXPECT_EQ(lan_test::peer_log::field(line, "from"), phone_ + ":21000");
    end_search(search_, log_);
}

// Reset and configuration orders are sent as themselves, once each; only the
// search repeats, and an order given meanwhile does not replace it.
TEST_F(BroadcastSearchTest, ResetAndConfigurationOrdersReachTheCameraOnce) {
    lan_test::scoped_second second(k_short_second);
    responder_t camera(responder_args({"--reply", "none"}));
    ASSERT_TRUE(camera.started()) << camera.process.error();
    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);

    ASSERT_EQ(search_.reset_ip(_RESET_IP_INL{}), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return camera.received("reset").size() == 1; }));
    const _LOCAL_NET_INFO net = lan_test::fake_net().net;
    EXPECT_EQ(lan_test::peer_log::bytes_of(camera.received("reset").at(0)),
              make_reset_ip_order(net, _RESET_IP_INL{}));
    EXPECT_NE(lan_test::peer_log::bytes_of(camera.received("reset").at(0)).find("    <SN />\n"),
              std::string::npos);

    _CONFIG_SN_LOT_UPDATE_INFO config{};
    config.ip = "192.168.1.10";
    config.mac = "00:11:22:33:44:55";
    config.type = 1;
    config.lot = "L7";
    ASSERT_EQ(search_.config_info(config), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return camera.received("config").size() == 1; }));
    const std::string line = camera.received("config").at(0);
    EXPECT_EQ(lan_test::peer_log::field(line, "key"), "ok") << "the camera accepts the Key";
    const std::string text = lan_test::peer_log::bytes_of(line);
    EXPECT_NE(text.find("    <Order>SetConfig</Order>\n    <IP>192.168.1.10</IP>\n"
                        "    <Mac>00:11:22:33:44:55</Mac>\n    <WifiMac />\n    <Lot>L7</Lot>\n"
                        "    <Time>"),
              std::string::npos)
        << text;

    EXPECT_TRUE(stays(camera, "reset", 1)) << "not repeated";
    EXPECT_TRUE(stays(camera, "config", 1));
    EXPECT_EQ(camera.searches(), 0) << "no search was asked for";

    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return camera.searches() >= 2; }));
    ASSERT_EQ(search_.config_info(config), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return camera.received("config").size() == 2; }));
    const int searches = camera.searches();
    ASSERT_TRUE(test_support::wait_until([&] { return camera.searches() >= searches + 3; }))
        << "the search goes on repeating after the order";
    EXPECT_EQ(camera.received("config").size(), 2u);
    end_search(search_, log_);
}

// Once the search is closing, answers read afterwards are not handed on.
TEST_F(BroadcastSearchTest, AnswersAfterClosingAreDropped) {
    lan_test::scoped_second second(k_short_second);
    responder_t camera(responder_args());
    ASSERT_TRUE(camera.started()) << camera.process.error();
    ASSERT_EQ(search_.init(search_param(1, 0, log_.callback())), 0);
    ASSERT_EQ(search_.search(), 0);
    ASSERT_TRUE(log_.wait_for(1));

    // The first step of uninit; the transports go on resending.
    device_search_impl* impl = lan_test::object_of(search_)->impl();
    impl->clear();
    // Answers handed on before the flag was set have run once the strand has
    // run everything queued before these.
    ASSERT_TRUE(lan_test::run_on_strand(impl->get_strand(), [] {}));
    ASSERT_TRUE(lan_test::run_on_strand(impl->get_strand(), [] {}));
    const std::size_t before = log_.size();
    const int answered = camera.answers();
    ASSERT_TRUE(camera.log.wait_count("sent ", answered + 3));
    EXPECT_TRUE(log_.stays_at_most(before, k_quiet));
    EXPECT_EQ(search_.search(), 0) << "sends nothing, answers 0";
    end_search(search_, log_);
}

}  // namespace
