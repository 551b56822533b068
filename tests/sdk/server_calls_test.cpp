// The platform session calls against the simulated platform: sign-in with
// its answers and its fallback to the older authentication, the loads, the
// server time and sign-out.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "support/sdk_platform.h"

namespace {

using sdk_test::login_param;

// The group and device lists the platform serves in every test of this fixture.
const std::string k_groups = sdk_test::group_json(5, 0, "Shop", "1");
const std::string k_devices = sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door");

// Each test gets its own simulated platform. It is held in a unique_ptr so a test can destroy it
// while a session is still open, as the sign-out test does.
class ServerCalls : public ::testing::Test {
protected:
    // The account data adds a user "quiet" whose newer authentication answers code 0 with no
    // description; the refusal test uses that user as its last row.
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        load(sdk_test::account_json(k_groups, k_devices,
                                    R"(, {"name": "quiet", "pass": "secret", "v2_code": "0",)"
                                    R"( "v2_no_description": true})"));
    }
    void load(const std::string& fixture) { ASSERT_EQ(peer_->control("fixture " + fixture), "ok"); }
    // A script makes the platform misbehave on one operation, either with an HTTP status such as
    // 500 or by closing the connection.
    void script(const std::string& command) {
        ASSERT_EQ(peer_->control("script " + command), "ok") << command;
    }
    // The recorded operation names are joined with single spaces, so prefix and substring checks
    // can read the order of requests.
    std::string ops() const {
        std::string out;
        for (const auto& r : peer_->requests()) out += (out.empty() ? "" : " ") + r.op;
        return out;
    }

    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
};

TEST_F(ServerCalls, SignsInLoadsAndSignsOut) {
    // The server time is converted in the local zone. CST-8 in POSIX notation is UTC+8, so one
    // second later on the platform reads as 1440036673.
    sdk_test::zone_scope zone("CST-8");
    login_param login(peer_->port());
    sdk_server_handle server = nullptr;
    char text[512] = {};
    ASSERT_EQ(sdk_server_login(&login.p, &server, text, sizeof text), SDK_OK);
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(text, "");  // nothing to show on a plain sign-in

    _USER_INFO* user = nullptr;
    ASSERT_EQ(sdk_server_get_user_info(server, &user), SDK_OK);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(+user->ID, 7);
    EXPECT_EQ(+user->Actor, 2);
    EXPECT_EQ(+user->UseTransferService, 1);
    // A second call returns the same pointer: the user record is kept by the session, not built
    // again.
    _USER_INFO* again = nullptr;
    ASSERT_EQ(sdk_server_get_user_info(server, &again), SDK_OK);
    EXPECT_EQ(again, user);

    EXPECT_EQ(sdk_server_get_group_list(server), SDK_OK);
    int64_t seconds = -5;
    ASSERT_EQ(sdk_server_get_time(server, &seconds), SDK_OK);
    EXPECT_EQ(seconds, 1440036672);  // 2015-08-20 10:11:12 at UTC+8

    // A time text without a fraction is converted whole.
    ASSERT_EQ(peer_->control("time 2015-08-20T10:11:13"), "ok");
    ASSERT_EQ(sdk_server_get_time(server, &seconds), SDK_OK);
    EXPECT_EQ(seconds, 1440036673);

    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
    const std::string all = ops();
    // rfind at position 0 is a starts-with check: sign-in sends AuthenticateV2, then GetUserInfo.
    // The last check compares the final 6 characters, the length of "Logout".
    EXPECT_EQ(all.rfind("AuthenticateV2 GetUserInfo", 0), 0u) << all;
    EXPECT_NE(all.find("GetGroupList GetDeviceList"), std::string::npos) << all;
    EXPECT_EQ(all.substr(all.size() - 6), "Logout") << all;

    // The handle stays, empty.
    EXPECT_EQ(sdk_server_logout(server), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_get_group_list(server), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_get_transfer_info(server), SDK_ERR_NO_OBJECT);
    // The outputs are preset to non-null values, so the test sees that calls on an ended session
    // clear them to null or 0 as they fail.
    user = reinterpret_cast<_USER_INFO*>(1);
    EXPECT_EQ(sdk_server_get_user_info(server, &user), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(user, nullptr);
    seconds = 9;
    EXPECT_EQ(sdk_server_get_time(server, &seconds), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(seconds, 0);
    sdk_tree_handle tree = reinterpret_cast<sdk_tree_handle>(1);
    EXPECT_EQ(sdk_tree_get(server, &tree), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(tree, nullptr);
}

TEST_F(ServerCalls, ACode14SignsInWithTheTextCut) {
    // The "notice" user signs in with code 14 and a text. Only 16 of the 32 bytes are offered, and
    // the rest is filled with 'x'. The text is cut to 15 characters with the terminator at index
    // 15, and index 16 is never written. Code 14 still leaves an open session.
    login_param login(peer_->port(), "notice");
    sdk_server_handle server = nullptr;
    char text[32];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(sdk_server_login(&login.p, &server, text, 16), 14);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(std::string(text), "Your service en");  // 15 bytes and the terminator
    EXPECT_EQ(text[16], 'x');
    EXPECT_EQ(sdk_server_get_group_list(server), SDK_OK);  // signed in
    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
}

// Each refusal returns the platform's code and copies its text. The preset handle is set to null,
// so no session is kept.
TEST_F(ServerCalls, RefusalsCopyTheTextAndKeepNothing) {
    struct row {
        const char* user;
        const char* password;
        int code;
        const char* text;
    };
    for (const row r : {row{"demo", "wrong", 3, "Wrong user name or password"},
                        row{"nobody", "secret", 2, "User does not exist"},
                        // Code 0 without a text is still a refusal, never success.
                        row{"quiet", "secret", SDK_ERR_LOGIN_REFUSED, ""}}) {
        SCOPED_TRACE(r.user);
        login_param login(peer_->port(), r.user, r.password);
        sdk_server_handle server = reinterpret_cast<sdk_server_handle>(1);
        char text[512] = {};
        EXPECT_EQ(sdk_server_login(&login.p, &server, text, sizeof text), r.code);
        EXPECT_EQ(server, nullptr);
        EXPECT_STREQ(text, r.text);
    }
}

// Each row scripts a 500 for AuthenticateV2, so the older Authenticate decides: the right password
// signs in, and a wrong one gives SDK_ERR_LOGIN_REFUSED.
TEST_F(ServerCalls, WithoutTheNewerAuthenticationTheOlderOneDecides) {
    struct row {
        const char* password;
        int code;
    };
    for (const row r : {row{"secret", SDK_OK}, row{"wrong", SDK_ERR_LOGIN_REFUSED}}) {
        SCOPED_TRACE(r.password);
        script("AuthenticateV2 status 500 Internal Server Error");
        login_param login(peer_->port(), "demo", r.password);
        sdk_server_handle server = nullptr;
        char text[64] = {};
        EXPECT_EQ(sdk_server_login(&login.p, &server, text, sizeof text), r.code);
        EXPECT_STREQ(text, "");  // the older authentication carries no text
        if (r.code == SDK_OK) {
            ASSERT_NE(server, nullptr);
            _USER_INFO* user = nullptr;
            ASSERT_EQ(sdk_server_get_user_info(server, &user), SDK_OK);
            EXPECT_EQ(+user->ID, 7);
            EXPECT_EQ(sdk_server_logout(server), SDK_OK);
        } else {
            EXPECT_EQ(server, nullptr);
        }
    }
    const std::string all = ops();
    EXPECT_EQ(all.rfind("AuthenticateV2 Authenticate", 0), 0u) << all;
}

// A sign-in the platform accepted but that fails afterwards ends the
// platform's session before it is reported: nothing stays open there.
TEST_F(ServerCalls, SignInFailingAfterAcceptanceSignsOut) {
    // Both a 500 answer and a closed connection on GetUserInfo come after AuthenticateV2 accepted.
    // Counting from before, exactly three requests follow, the last being Logout.
    for (const char* fault :
         {"GetUserInfo status 500 Internal Server Error", "GetUserInfo close"}) {
        SCOPED_TRACE(fault);
        script(fault);
        const std::size_t before = peer_->requests().size();
        login_param login(peer_->port());
        sdk_server_handle server = reinterpret_cast<sdk_server_handle>(1);
        EXPECT_NE(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
        EXPECT_EQ(server, nullptr);
        const auto all = peer_->requests();
        ASSERT_EQ(all.size(), before + 3);
        EXPECT_EQ(all[before].op, "AuthenticateV2");
        EXPECT_EQ(all[before + 1].op, "GetUserInfo");
        EXPECT_EQ(all[before + 2].op, "Logout");
        // For the session the sign-in opened.
        EXPECT_EQ(all[before + 2].check, "ok");
        // Logout carries a non-empty Cookie equal to the one on GetUserInfo, so it ends the
        // session the sign-in opened.
        EXPECT_NE(all[before + 2].header_value("Cookie"), "");
        EXPECT_EQ(all[before + 2].header_value("Cookie"), all[before + 1].header_value("Cookie"));
    }
    // A refused sign-in opened nothing, and sends nothing more.
    const std::size_t before = peer_->requests().size();
    login_param login(peer_->port(), "demo", "wrong");
    sdk_server_handle server = nullptr;
    // A wrong password returns code 3 after one request, AuthenticateV2 alone, with no Logout.
    EXPECT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), 3);
    EXPECT_EQ(peer_->requests().size(), before + 1);
}

TEST_F(ServerCalls, MissingSignInArgumentsTouchNothing) {
    // Clears one required sign-in field per index. Index 6 and above fall to client_version, so
    // the loop's 7 rounds cover each field once, with port 0 counted as missing.
    auto blank = [](login_param& l, int field) {
        switch (field) {
            case 0:
                l.p.host = nullptr;
                break;
            case 1:
                l.p.port = 0;
                break;
            case 2:
                l.p.user = nullptr;
                break;
            case 3:
                l.p.password = nullptr;
                break;
            case 4:
                l.p.client_type = nullptr;
                break;
            case 5:
                l.p.client_model = nullptr;
                break;
            default:
                l.p.client_version = nullptr;
                break;
        }
    };
    for (int field = 0; field < 7; ++field) {
        SCOPED_TRACE(field);
        login_param login(peer_->port());
        blank(login, field);
        sdk_server_handle server = reinterpret_cast<sdk_server_handle>(1);
        // Any missing field gives SDK_ERR_PARAM, leaves the caller's handle as it was and sends
        // nothing; the count of 0 requests below checks that for every round.
        EXPECT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_ERR_PARAM);
        EXPECT_EQ(server, reinterpret_cast<sdk_server_handle>(1));
    }
    login_param login(peer_->port());
    EXPECT_EQ(sdk_server_login(nullptr, nullptr, nullptr, 0), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_login(&login.p, nullptr, nullptr, 0), SDK_ERR_PARAM);
    EXPECT_EQ(peer_->requests().size(), 0u);

    int64_t seconds = 0;
    _USER_INFO* user = nullptr;
    // A null handle answers SDK_ERR_PARAM on every session call, unlike an ended session, which
    // answers SDK_ERR_NO_OBJECT.
    EXPECT_EQ(sdk_server_logout(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_get_group_list(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_get_transfer_info(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_get_user_info(nullptr, &user), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_get_time(nullptr, &seconds), SDK_ERR_PARAM);
}

TEST_F(ServerCalls, FailedRequestsAreReportedMasked) {
    login_param login(peer_->port());
    sdk_server_handle server = nullptr;
    ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);

    script("GetGroupList status 500 Internal Server Error");
    const int code = sdk_server_get_group_list(server);
    EXPECT_NE(code, SDK_OK);
    // The mask keeps the top 12 bits. Any code 0x008xxxxx passes, for example
    // SDK_ERR_UNKNOWN_DEVICE, 0x00800012.
    EXPECT_EQ(code & 0xFFF00000, 0x00800000) << std::hex << code;  // the transport's, masked

    // A failed time request answers SDK_ERR_PARAM and zeroes the output. The session stays usable,
    // since sign-out still succeeds.
    script("GetTime status 500 Internal Server Error");
    int64_t seconds = 5;
    EXPECT_EQ(sdk_server_get_time(server, &seconds), SDK_ERR_PARAM);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
}

TEST_F(ServerCalls, SignOutEndsTheSessionEvenWhenThePlatformIsGone) {
    login_param login(peer_->port());
    sdk_server_handle server = nullptr;
    ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
    // Destroying the platform leaves it unreachable. Sign-out still ends the local session, so a
    // second one answers SDK_ERR_NO_OBJECT.
    peer_.reset();
    EXPECT_EQ(sdk_server_logout(server), SDK_OK);
    EXPECT_EQ(sdk_server_logout(server), SDK_ERR_NO_OBJECT);
}

}  // namespace
