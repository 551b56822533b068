// The account calls against the simulated platform: every cell of the
// answer table, the refused arguments, and a platform that cannot be
// reached.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "support/sdk_platform.h"

namespace {

class AccountCalls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        // The platform must answer "ok" to each control line; the fixture it loads here is the
        // account record sdk_test::account_json builds from two empty strings.
        ASSERT_EQ(peer_->control("fixture " + sdk_test::account_json("", "")), "ok");
    }
    // Held in a unique_ptr so that UnreachablePlatform can destroy the platform in the middle of a
    // test and leave its port with nothing listening. The pointer is built with the fixture,
    // before SetUp runs, so SetUp only checks that it started.
    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
};

// Every request meets every scripted Code answer: 12 answers by 6 requests, 72 calls, each checked
// against its cell of the table below.
TEST_F(AccountCalls, AnswerTable) {
    const uint16_t port = peer_->port();
    bool exists = false;
    // Pairs the request name the platform is scripted by with a call that reads port and exists by
    // reference, so each lambda sees the current values.
    struct op_t {
        const char* op;
        std::function<int()> call;
    };
    const std::vector<op_t> ops = {
        {"UserExists", [&] { return sdk_account_user_exists("127.0.0.1", port, "u", &exists); }},
        {"RegisterUserWithEmail",
         [&] { return sdk_account_register_by_email("127.0.0.1", port, "u", "p", "e@x"); }},
        {"RequestMobileCaptcha",
         [&] { return sdk_account_request_mobile_captcha("127.0.0.1", port, "u", "139"); }},
        {"ResetPasswordByEMail",
         [&] { return sdk_account_reset_password_by_email("127.0.0.1", port, "u", "e@x"); }},
        {"ResetPasswordByMobile",
         [&] {
             return sdk_account_reset_password_by_mobile("127.0.0.1", port, "u", "p", "139", "c");
         }},
        {"RegisterUserByMobile",
         [&] { return sdk_account_register_by_mobile("127.0.0.1", port, "139", "n", "p", "c"); }},
    };
    // The same status every call returns in UnreachablePlatform when no platform answers; here it
    // marks an answer that a request has no entry for, as 42 is for every request.
    const int F = 0x700036;
    const int answers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -99, 42};
    // One row per answer, one column per request, as the platform's answers
    // are to be read.
    const int table[][6] = {
        {0, F, F, F, F, 0},
        {0, 0, 0, 0, 0, 1},
        {F, 0x700014, 0x70001B, 0x700015, 0x700015, 0x70001E},
        {F, 0x70001A, 0x70001C, 0x700020, 0x70001C, 0x70001D},
        {F, F, 0x700016, 0x700021, 0x700026, 0x70001F},
        {F, F, 0x700014, 0x700022, 0x700017, 5},
        {F, F, 0, 0x700023, 0x700018, 6},
        {F, F, F, F, 0x700023, 0x700017},
        {F, F, F, 0x700024, 0x700025, 0x700018},
        {F, F, F, F, F, 0x700019},
        {0x700027, 0x700027, 0x700027, 0x700027, 0x700027, 0x700027},
        {F, F, F, F, F, F},
    };
    // The platform is scripted again before each single call, so each answer applies to exactly
    // one request.
    for (std::size_t a = 0; a < std::size(answers); ++a) {
        for (std::size_t o = 0; o < ops.size(); ++o) {
            const std::string code = std::to_string(answers[a]);
            ASSERT_EQ(peer_->control(std::string("script ") + ops[o].op + " result <Code>" + code +
                                     "</Code><Description>d</Description>"),
                      "ok");
            // Starts exists at the opposite of what the answer must leave: for Code 0 it starts
            // true and must end false, for Code 1 it starts false and must end true.
            exists = answers[a] == 0;  // so that a wrong "exists" shows
            // Example: answer 2 to RequestMobileCaptcha reads row 2, column 2, and must return
            // 0x70001B.
            EXPECT_EQ(ops[o].call(), table[a][o]) << ops[o].op << " answered " << code;
            // UserExists succeeds only for answers 0 and 1 (both 0 in the first column), so only
            // then is the out value checked.
            if (o == 0 && (answers[a] == 0 || answers[a] == 1))
                EXPECT_EQ(exists, answers[a] == 1) << code;
        }
    }
}

// Each call below has a zero port, a null host, a null out pointer or a null first string, and
// must return SDK_ERR_PARAM without sending anything; the empty request log afterwards checks the
// second half.
TEST_F(AccountCalls, RefusedArgumentsSendNothing) {
    bool exists = false;
    EXPECT_EQ(sdk_account_user_exists("127.0.0.1", 0, "u", &exists), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_account_user_exists(nullptr, peer_->port(), "u", &exists), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_account_user_exists("127.0.0.1", peer_->port(), "u", nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_account_register_by_email("127.0.0.1", 0, "u", "p", "e"), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_account_request_mobile_captcha("127.0.0.1", 0, "u", "m"), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_account_reset_password_by_email("127.0.0.1", 0, "u", "e"), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_account_reset_password_by_mobile("127.0.0.1", 0, "u", "p", "m", "c"),
              SDK_ERR_PARAM);
    // Port 1 here, so the null first string, not the port, is what gets refused.
    EXPECT_EQ(sdk_account_register_by_mobile("127.0.0.1", 1, nullptr, "n", "p", "c"),
              SDK_ERR_PARAM);
    EXPECT_TRUE(peer_->requests().empty());
    // Registration by mobile is not refused for port 0: it is sent, and
    // fails in transport.
    EXPECT_EQ(sdk_account_register_by_mobile("127.0.0.1", 0, "139", "n", "p", "c"), 0x700036);
}

// Destroying the peer frees its port, so the calls reach nothing. exists starts true and must stay
// true: a failed call leaves the out value as it was.
TEST_F(AccountCalls, UnreachablePlatform) {
    const uint16_t port = peer_->port();
    peer_.reset();
    bool exists = true;
    EXPECT_EQ(sdk_account_user_exists("127.0.0.1", port, "u", &exists), 0x700036);
    EXPECT_TRUE(exists);
    EXPECT_EQ(sdk_account_register_by_mobile("127.0.0.1", port, "139", "n", "p", "c"), 0x700036);
}

}  // namespace
