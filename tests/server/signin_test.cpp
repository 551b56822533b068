// Sign-in, sign-out, the user record and the server time against the
// simulated platform.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "server/websvc_errors.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::val;
using websvc_test::WebsvcTest;

// ops joins the op names with single spaces. Two requests give "AuthenticateV2 GetUserInfo", and
// an empty log gives "".
std::string ops(const std::vector<websvc_test::logged_request>& logged) {
    std::string out;
    for (const auto& r : logged) out += (out.empty() ? "" : " ") + r.op;
    return out;
}

// Builds a fixture with one user, demo with password secret. user_fields is appended inside that
// user's object, and empty adds nothing after the password.
std::string user_fixture(const std::string& user_fields) {
    return R"({"time": "2015-08-20T10:11:12.345", "users": [{"name": "demo", "pass": "secret")" +
           (user_fields.empty() ? "" : ", " + user_fields) + "}]}";
}

// done reads the user ID while the answer is being delivered. Seeing 7 there proves the sign-in
// answers only after GetUserInfo has filled the record.
TEST_F(WebsvcTest, AcceptedSignInAnswersAfterTheUserRecordIsFilled) {
    std::atomic<int> id_when_answered{0};
    bas::TAsynWaiter<void(int, bool)> waiter;
    bas::callback<void(int, bool)> waiter_cb(waiter);
    // done captures waiter_cb by value and ws_ by reference, then forwards the pair so that
    // waiter.wait can return.
    bas::callback<void(int, bool)> done([&, waiter_cb](int code, bool ok) {
        id_when_answered = val(ws_.user_info()->ID);
        waiter_cb.call(code, ok);
    });
    ws_.authenticate("demo", "secret", done);
    // The wait is bounded by k_answer_wait_ms and yields k_event_signalled only if done was
    // called.
    ASSERT_EQ(waiter.wait(websvc_test::k_answer_wait_ms), k_event_signalled);
    EXPECT_EQ(waiter.v1(), 0);
    EXPECT_TRUE(waiter.v2());
    EXPECT_EQ(id_when_answered, 7);
    const _USER_INFO* u = ws_.user_info();
    EXPECT_STREQ(val(u->Name), "demo");
    EXPECT_STREQ(val(u->NickName), "Demo");
    EXPECT_EQ(val(u->Tel), nullptr) << "an empty element gives no text";
    EXPECT_STREQ(val(u->Email), "demo@example.com");
    EXPECT_TRUE(val(u->EmailValid));
    EXPECT_EQ(val(u->Actor), 2);
    EXPECT_STREQ(val(u->Roles[0]), "user");
    EXPECT_STREQ(val(u->Roles[1]), "viewer");
    EXPECT_TRUE(u->UseAlarmService);
    EXPECT_EQ(val(u->UseTransferService), 0);
    const auto logged = peer_.requests();
    EXPECT_EQ(ops(logged), "AuthenticateV2 GetUserInfo");
    // The sign-in goes out without cookies; the request after it carries the
    // platform's sign-in cookie, and not its session cookie.
    EXPECT_EQ(logged[0].header().find("Cookie"), std::string::npos);
    EXPECT_EQ(logged[1].header_value("Cookie"), "  .QVAUTH=T1-demo; path=/");
    EXPECT_EQ(logged[1].check, "ok");
}

// Code 14 answers ok = true and leaves the user signed in, so logout succeeds. Codes 5 and 9 fail
// and leave the user signed out. The cases run in order: cases two and three have no Description,
// so the text set by the first case carries over unchanged.
TEST_F(WebsvcTest, SignInCodesOtherThanOne) {
    const struct {
        std::string user;
        websvc_test::answer_t expected;
        std::string describe;
        bool signed_in;
    } cases[] = {
        {R"("v2_code": 14, "v2_description": "Password expires in 3 days")", answer(14, true),
         "Password expires in 3 days", true},
        // Without a Description the answer still comes; the text stays.
        {R"("v2_code": 14, "v2_no_description": true)", answer(14, true),
         "Password expires in 3 days", true},
        {R"("v2_code": 5, "v2_no_description": true)", answer(5, false),
         "Password expires in 3 days", false},
        {R"("v2_code": 9, "v2_description": "Account locked")", answer(9, false), "Account locked",
         false},
    };
    for (const auto& c : cases) {
        load(user_fixture(c.user));
        // before lets the check below confirm exactly one new request, the sign-in itself, with no
        // GetUserInfo after it.
        const std::size_t before = peer_.requests().size();
        EXPECT_EQ(sign_in(), c.expected) << c.user;
        EXPECT_EQ(std::string(ws_.get_describe()), c.describe) << c.user;
        // No user record is fetched.
        EXPECT_EQ(peer_.requests().size(), before + 1) << c.user;
        EXPECT_EQ(val(ws_.user_info()->Name), nullptr);
        // logout serves as a probe of the sign-in state. It also signs out an accepted user, so
        // the next case starts signed out.
        const websvc_test::answer_t out = run([&](callback_m* d) { ws_.logout(d); });
        if (c.signed_in)
            EXPECT_EQ(out, answer(0, true)) << c.user;
        else
            EXPECT_EQ(out, answer(static_cast<int>(k_websvc_not_signed_in), false)) << c.user;
    }
    // A wrong password is refused by the platform with code 3.
    load(user_fixture(""));
    EXPECT_EQ(sign_in("demo", "wrong"), answer(3, false));
    EXPECT_EQ(std::string(ws_.get_describe()), "Wrong user name or password");
}

// A SOAP fault answers k_signin_fallback with ok = false, and the fault's reason becomes the
// describe text. The older sign-in goes out only because the test calls authenticate_v1; the log
// shows no automatic retry.
TEST_F(WebsvcTest, StatusOtherThan200FallsBackToTheOlderSignIn) {
    script("AuthenticateV2 fault Method not found");
    EXPECT_EQ(sign_in(), answer(websvc_test::k_signin_fallback, false));
    EXPECT_EQ(std::string(ws_.get_describe()), " Method not found");
    EXPECT_EQ(run([&](callback_m* d) { ws_.authenticate_v1("demo", "secret", d); }),
              answer(0, true));
    EXPECT_EQ(val(ws_.user_info()->ID), 7);
    EXPECT_EQ(ops(peer_.requests()), "AuthenticateV2 Authenticate GetUserInfo");
    // A 404 is no fault: the description stays.
    script("AuthenticateV2 status 404 Not Found");
    EXPECT_EQ(sign_in(), answer(websvc_test::k_signin_fallback, false));
    EXPECT_EQ(std::string(ws_.get_describe()), " Method not found");
    // Other transport failures pass through.
    script("AuthenticateV2 close");
    EXPECT_EQ(sign_in(), answer(static_cast<int>(k_websvc_bad_reply), false));
}

// The older sign-in accepts an empty result or "0" and then fetches the user record. A wrong
// password answers (0, false) and fetches nothing.
TEST_F(WebsvcTest, OlderSignInResults) {
    const struct {
        std::string user;
        const char* pass;
        websvc_test::answer_t expected;
        std::string ops;
    } cases[] = {
        {R"("v1_result": "")", "secret", answer(0, true), "Authenticate GetUserInfo"},
        {R"("v1_result": "0")", "secret", answer(0, true), "Authenticate GetUserInfo"},
        {"", "wrong", answer(0, false), "Authenticate"},
    };
    for (const auto& c : cases) {
        load(user_fixture(c.user));
        const std::size_t before = peer_.requests().size();
        EXPECT_EQ(run([&](callback_m* d) { ws_.authenticate_v1("demo", c.pass, d); }), c.expected)
            << c.user;
        auto logged = peer_.requests();
        // Drops the requests from earlier cases, so only this case's ops are compared.
        logged.erase(logged.begin(), logged.begin() + static_cast<long>(before));
        EXPECT_EQ(ops(logged), c.ops);
    }
}

// A second logout answers k_websvc_not_signed_in without any request, which is why the log holds a
// single Logout. A refusal signs the user out whether or not it has a Description. A transport
// failure does not, so the next logout reaches the platform again and gets its code 4.
TEST_F(WebsvcTest, LogoutTwiceAndRefusedLogout) {
    ASSERT_EQ(sign_in(), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }),
              answer(static_cast<int>(k_websvc_not_signed_in), false));
    EXPECT_EQ(ops(peer_.requests()), "AuthenticateV2 GetUserInfo Logout");

    // A refusal without Description is still answered, and signs out.
    load(user_fixture(R"("logout_code": 9, "logout_no_description": true)"));
    ASSERT_EQ(sign_in(), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }), answer(9, false));
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }),
              answer(static_cast<int>(k_websvc_not_signed_in), false));
    load(user_fixture(R"("logout_code": 4, "logout_description": "Busy")"));
    ASSERT_EQ(sign_in(), answer(0, true));
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }), answer(4, false));
    EXPECT_EQ(std::string(ws_.get_describe()), "Busy");
    // A transport failure leaves the sign-in as it was.
    ASSERT_EQ(sign_in(), answer(0, true));
    script("Logout close");
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }),
              answer(static_cast<int>(k_websvc_bad_reply), false));
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }), answer(4, false));
}

TEST_F(WebsvcTest, UserRecordKeepsRolesWhenAbsentAndDefaultsIdAndActor) {
    ASSERT_EQ(sign_in(), answer(0, true));
    // This record has no ID or Actor, which then read as -1, and no NickName, which reads as null.
    // Roles names only one role: slot 0 takes "admin" and slot 1 keeps "viewer" from the first
    // sign-in.
    load(user_fixture(R"("info": {"Name": "second", "Roles": ["admin"]})"));
    ASSERT_EQ(sign_in(), answer(0, true));
    // u is read again after the third sign-in, because the same record is updated in place rather
    // than replaced.
    const _USER_INFO* u = ws_.user_info();
    EXPECT_EQ(val(u->ID), -1);
    EXPECT_EQ(val(u->Actor), -1);
    EXPECT_STREQ(val(u->Name), "second");
    EXPECT_EQ(val(u->NickName), nullptr);
    EXPECT_STREQ(val(u->Roles[0]), "admin");
    EXPECT_STREQ(val(u->Roles[1]), "viewer") << "a role the reply does not name keeps its text";
    EXPECT_FALSE(val(u->EmailValid));
    EXPECT_EQ(val(u->UseTransferService), 0);
    // No Roles element this time, so "admin" stays in slot 0.
    load(user_fixture(R"("info": {"ID": 3, "UseTransferService": 2})"));
    ASSERT_EQ(sign_in(), answer(0, true));
    EXPECT_EQ(val(u->ID), 3);
    EXPECT_STREQ(val(u->Roles[0]), "admin");
    EXPECT_EQ(val(u->UseTransferService), 2);
}

// GetTime is queued without a callback. get_my_ip is queued after it, so its answer means the time
// reply has already been handled. The time text is stored exactly as the platform sends it, in
// whatever format.
TEST_F(WebsvcTest, ServerTimeIsStoredAsSentWithOrWithoutACallback) {
    impl()->GetTime(nullptr);
    // The queue runs in order: once this answers, the time is stored.
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_my_ip(d); }), answer(0, true));
    ASSERT_NE(ws_.server_time(), nullptr);
    EXPECT_STREQ(ws_.server_time(), "2015-08-20T10:11:12.345");
    ASSERT_EQ(peer_.control("time 2016-01-02 03:04:05"), "ok");
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_time(d); }), answer(0, true));
    EXPECT_STREQ(ws_.server_time(), "2016-01-02 03:04:05");
    // A reply without the result element keeps the old time.
    script(
        "GetTime raw HTTP/1.1 200 OK\\r\\nContent-Length: 10\\r\\n\\r\\n<soap:Envelope><soap:Body>"
        "<GetTimeResponse/></soap:Body></soap:Envelope>");
    // A failed reply answers k_websvc_bad_reply, and the stored time stays at its last value.
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_time(d); }),
              answer(static_cast<int>(k_websvc_bad_reply), false));
    EXPECT_STREQ(ws_.server_time(), "2016-01-02 03:04:05");
    script("GetTime close");
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_time(d); }),
              answer(static_cast<int>(k_websvc_bad_reply), false));
    EXPECT_STREQ(ws_.server_time(), "2016-01-02 03:04:05");
}

// A 503 status answers k_websvc_bad_status with false.
TEST_F(WebsvcTest, MyAddressIsABooleanResult) {
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_my_ip(d); }), answer(0, true));
    script("GetMyIP status 503 Service Unavailable");
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_my_ip(d); }),
              answer(static_cast<int>(k_websvc_bad_status), false));
}

}  // namespace
