// A platform that misbehaves, through the interface calls of a signed-in
// session: server faults, replies cut short or far too long, kept
// connections it closes, and replies it dribbles out slowly. Every call ends
// in its documented code or in success with the platform's data, and the
// session goes on working.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "sdk/sdk.h"
#include "sdk/sdk_codes.h"
#include "sdk/support/sdk_platform.h"
#include "server/transport_timing.h"
#include "server/websvc_errors.h"

namespace {

using sdk_test::login_param;

// The fixture's platform time, 2015-08-20 10:11:12, at UTC+8.
constexpr int64_t k_platform_time = 1440036672;

int masked(uint32_t code) {
    return sdk_masked(static_cast<int>(code));
}

class PeerPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        ASSERT_EQ(
            peer_->control("fixture " + sdk_test::account_json(
                                            sdk_test::group_json(5, 0, "Shop", "1"),
                                            sdk_test::device_json(
                                                1, "SN0001", "2015-08-20T10:10:00", "1:Door"))),
            "ok");
        login_param login(peer_->port());
        ASSERT_EQ(sdk_server_login(&login.p, &server_, nullptr, 0), SDK_OK);
    }
    void TearDown() override {
        if (server_) {
            EXPECT_EQ(sdk_server_logout(server_), SDK_OK);
        }
    }
    void script(const std::string& command) {
        ASSERT_EQ(peer_->control("script " + command), "ok") << command;
    }
    // The platform's time through the session: the call's code and value.
    std::pair<int, int64_t> platform_time() {
        int64_t seconds = -1;
        const int code = sdk_server_get_time(server_, &seconds);
        return {code, seconds};
    }
    int connections() const {
        const std::string answer = peer_->control("connections");
        return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    }

    sdk_test::zone_scope zone_{"CST-8"};
    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
    sdk_server_handle server_ = nullptr;
};

TEST_F(PeerPlatform, FaultsAndBrokenRepliesEndInTheirCodes) {
    struct row {
        std::string script;
        const char* what;
        uint32_t code;
    };
    const row rows[] = {
        {"fault Device list is locked", "a server fault (500 with a fault body)",
         k_websvc_bad_status},
        {"status 500 Internal Server Error", "a 500 without a fault body", k_websvc_bad_status},
        {"status 503 Service Unavailable", "another failing status", k_websvc_bad_status},
        {"noblank", "a header cut off by the close", k_websvc_bad_status},
        {"close", "closed without a byte", k_websvc_bad_reply},
        {"bulk " + std::to_string(k_websvc_max_reply_bytes), "a reply beyond any real one",
         k_websvc_io_failed},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        script("GetGroupList " + r.script);
        EXPECT_EQ(sdk_server_get_group_list(server_), masked(r.code));
        // The session goes on, whatever came before.
        EXPECT_EQ(sdk_server_get_group_list(server_), SDK_OK);
    }
    // The same on a call that answers with data: never a success.
    for (const char* s : {"fault Busy", "status 500 Internal Server Error", "close"}) {
        SCOPED_TRACE(s);
        script(std::string("GetTime ") + s);
        EXPECT_EQ(platform_time(), std::make_pair(SDK_ERR_PARAM, int64_t{0}));
        EXPECT_EQ(platform_time(), std::make_pair(SDK_OK, k_platform_time));
    }
}

TEST_F(PeerPlatform, RepliesCutShortFailTheCallsThatNeedTheirResult) {
    // The platform closes after the first bytes of a body whose header
    // announced it whole.
    script("GetAlarmHistory cut 60");
    EXPECT_EQ(sdk_server_get_alarm_history(server_, "2015-08-01", "2015-08-31", 0),
              SDK_ERR_ALARM_PAGE);
    EXPECT_EQ(sdk_server_get_alarm_history(server_, "2015-08-01", "2015-08-31", 0), SDK_OK);

    script("AuthenticateV2 cut 60");
    login_param login(peer_->port());
    sdk_server_handle second = reinterpret_cast<sdk_server_handle>(1);
    EXPECT_EQ(sdk_server_login(&login.p, &second, nullptr, 0), masked(k_websvc_io_failed));
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(sdk_server_login(&login.p, &second, nullptr, 0), SDK_OK);
    EXPECT_EQ(sdk_server_logout(second), SDK_OK);
}

TEST_F(PeerPlatform, SlowRepliesWithinTheGuardSucceed) {
    for (const char* s : {"trickle 2", "split 7 10", "delay 400"}) {
        SCOPED_TRACE(s);
        script(std::string("GetTime ") + s);
        EXPECT_EQ(platform_time(), std::make_pair(SDK_OK, k_platform_time));
    }
    // A reply the generic request hands back byte for byte, dribbled in
    // pieces that split its lines.
    const std::string body = "<s:Envelope xmlns:s=\"urn:s\"><s:Body><Echo><p>" +
                             std::string(3000, 'p') + "</p></Echo></s:Body></s:Envelope>";
    script("Echo split 333 3");
    char* reply = nullptr;
    int length = 0;
    ASSERT_EQ(sdk_server_common_command(server_, "Echo", body.c_str(), &reply, &length), SDK_OK);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply, static_cast<std::size_t>(length)), "\r\n" + body);
    sdk_free(reply);
}

TEST_F(PeerPlatform, KeptConnectionsThePlatformClosesAreOpenedAgain) {
    const std::string body =
        "<s:Envelope xmlns:s=\"urn:s\"><s:Body><Echo><p>kept</p></Echo>"
        "</s:Body></s:Envelope>";
    const auto echo = [&](std::string* text) {
        char* reply = nullptr;
        int length = 0;
        const int code = sdk_server_common_command(server_, "Echo", body.c_str(), &reply, &length);
        if (reply) {
            text->assign(reply, static_cast<std::size_t>(length));
            sdk_free(reply);
        }
        return code;
    };
    std::string text;
    ASSERT_EQ(echo(&text), SDK_OK);
    const int first = connections();

    // A platform that drops an idle kept connection without a word: the
    // call that finds it gone fails, never with success, and the call after
    // it connects anew.
    ASSERT_EQ(peer_->control("close-all"), "ok");
    text.clear();
    EXPECT_EQ(echo(&text), SDK_ERR_WEB_FAILED);
    EXPECT_EQ(text, "");
    ASSERT_EQ(echo(&text), SDK_OK);
    EXPECT_EQ(text, "\r\n" + body);
    EXPECT_EQ(connections(), first + 1);

    // One that says it closes after its reply: the next call opens a new
    // connection instead of failing on the closed one.
    script("GetTime closeafter");
    EXPECT_EQ(platform_time(), std::make_pair(SDK_OK, k_platform_time));
    EXPECT_EQ(platform_time(), std::make_pair(SDK_OK, k_platform_time));
    EXPECT_EQ(connections(), first + 2);
}

}  // namespace
