// Binding, the token upload, the alarm history and the generic request
// against the simulated platform.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "support/sdk_platform.h"

namespace {

using sdk_test::login_param;

// 25 alarms served 20 to a page.
std::string alarm_fixture() {
    // Builds comma-joined alarm objects with IDs a1 to a25 and image URLs numbered the same. State
    // is i % 2, so the 13 odd-numbered alarms have State 1 and the 12 even-numbered ones State 0.
    std::string alarms;
    for (int i = 1; i <= 25; ++i)
        alarms +=
            std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
            R"(", "ImageUrl": "http://pics/)" + std::to_string(i) +
            R"(.jpg", "Content": "Motion", "SN": "SN0001", "DeviceName": "Cam 1", "State": )" +
            std::to_string(i % 2) + R"(, "Dtime": "2015-08-20 10:00:00"})";
    std::string json = sdk_test::account_json(
        "", sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door"));
    // Drops the closing brace of the account object so the extra keys can be appended; the
    // returned text closes it again. This relies on account_json ending in that brace.
    json.pop_back();
    // A page size of 20 splits the 25 alarms into page 0 with a1 to a20 and page 1 with a21 to
    // a25. The bindable entry supplies the serial and password that the bind test uses.
    return json + R"(, "alarm_page_size": 20, "alarms": [)" + alarms +
           R"(], "bindable": [{"SN": "SN0099", "pass": "bindme", "Name": "New"}]})";
}

// Each test gets a fresh simulated platform loaded with the fixture and a logged-in session.
// TearDown logs out only while server_ is set, so a test that logs out by itself clears it.
class PlatformCalls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        ASSERT_EQ(peer_->control("fixture " + alarm_fixture()), "ok");
        login_param login(peer_->port());
        ASSERT_EQ(sdk_server_login(&login.p, &server_, nullptr, 0), SDK_OK);
    }
    void TearDown() override {
        if (server_) sdk_server_logout(server_);
    }
    // Scripts how the platform answers one operation, as "Operation result ..."; the platform must
    // reply "ok".
    void script(const std::string& command) {
        ASSERT_EQ(peer_->control("script " + command), "ok") << command;
    }
    // Counts the recorded requests for one operation, which lets a test show that a refused call
    // sent nothing.
    int count_of(const std::string& op) const {
        int n = 0;
        for (const auto& r : peer_->requests()) n += r.op == op;
        return n;
    }

    // Held by pointer so that a test can reset it and take the platform down while the session
    // handle stays.
    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
    sdk_server_handle server_ = nullptr;
};

// A wrong password fails the bind and still resets id to 0. Unbinding the same id a second time
// fails because the binding is gone, and a negative id or a null password is refused as a
// parameter error.
TEST_F(PlatformCalls, BindUnbindAndRename) {
    int id = 55;
    EXPECT_EQ(sdk_server_bind_device(server_, "SN0099", "wrong", &id), SDK_ERR_BIND);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(sdk_server_bind_device(server_, "SN0099", "bindme", &id), SDK_OK);
    EXPECT_GT(id, 0);
    EXPECT_EQ(sdk_server_rename_device(server_, id, "Garage"), SDK_OK);
    EXPECT_EQ(sdk_server_unbind_device(server_, id), SDK_OK);
    EXPECT_EQ(sdk_server_unbind_device(server_, id), SDK_ERR_UNBIND);
    EXPECT_EQ(sdk_server_unbind_device(server_, -1), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_bind_device(server_, "SN0099", nullptr, &id), SDK_ERR_PARAM);
}

// Each call has its own failure code for a transport error. The unread count comes back as -1 and
// the generic reply stays null.
TEST_F(PlatformCalls, BindToAnUnreachablePlatformIsRefused) {
    // The session's platform is gone: the request fails in transport.
    peer_.reset();
    int id = 55;
    EXPECT_EQ(sdk_server_bind_device(server_, "SN0099", "bindme", &id), SDK_ERR_BIND);
    EXPECT_EQ(id, 0);
    int count = 7;
    EXPECT_EQ(sdk_server_get_unread_alarm_count(server_, &count), SDK_ERR_ALARM_UNREAD);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(sdk_server_mark_all_alarms_read(server_), SDK_ERR_ALARM_MARK);
    EXPECT_EQ(sdk_server_mark_alarm_read(server_, "a1"), SDK_ERR_ALARM_MARK);
    EXPECT_EQ(sdk_server_get_alarm_history(server_, "2015-01-01", "2015-12-31", 0),
              SDK_ERR_ALARM_PAGE);
    char* reply = nullptr;
    int length = 0;
    EXPECT_EQ(sdk_server_common_command(server_, "Echo", "<x/>", &reply, &length),
              SDK_ERR_WEB_FAILED);
    EXPECT_EQ(reply, nullptr);
}

// Reading an alarm before any history fetch is refused. Page 0 holds 20 alarms, so index 19 is
// a20; page 1 holds 5, so index 4 is a25, whose State is 25 % 2 = 1. Indices 5 and -1 fall outside
// that page.
TEST_F(PlatformCalls, AlarmPagesCountsAndMarks) {
    int count = -5;
    _AlarmHistoryInfo info{};
    EXPECT_EQ(sdk_server_get_alarm_at(server_, 0, &info), SDK_ERR_PARAM);  // nothing fetched
    ASSERT_EQ(sdk_server_get_alarm_history(server_, "2015-01-01", "2015-12-31", 0), SDK_OK);
    ASSERT_EQ(sdk_server_get_alarm_count(server_, &count), SDK_OK);
    EXPECT_EQ(count, 20);
    ASSERT_EQ(sdk_server_get_alarm_at(server_, 19, &info), SDK_OK);
    EXPECT_STREQ(info.ID, "a20");
    ASSERT_EQ(sdk_server_get_alarm_history(server_, "2015-01-01", "2015-12-31", 1), SDK_OK);
    ASSERT_EQ(sdk_server_get_alarm_count(server_, &count), SDK_OK);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(sdk_server_get_alarm_at(server_, 4, &info), SDK_OK);
    EXPECT_STREQ(info.ID, "a25");
    EXPECT_STREQ(info.ImageUrl, "http://pics/25.jpg");
    EXPECT_EQ(+info.State, 1);
    EXPECT_EQ(sdk_server_get_alarm_at(server_, 5, &info), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_server_get_alarm_at(server_, -1, &info), SDK_ERR_PARAM);

    ASSERT_EQ(sdk_server_get_unread_alarm_count(server_, &count), SDK_OK);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(sdk_server_mark_alarm_read(server_, "a2"), SDK_OK);
    EXPECT_EQ(sdk_server_mark_alarm_read(server_, "nope"), SDK_ERR_ALARM_MARK_2);
    struct mark_case {
        const char* code;
        int rc;
    };
    // With the scripted mark reply, code -99 becomes a web failure and 1 becomes
    // SDK_ERR_ALARM_MARK_1, while 0 and 7 both succeed.
    for (const mark_case& c : {mark_case{"-99", SDK_ERR_WEB_FAILED},
                               {"1", SDK_ERR_ALARM_MARK_1},
                               {"0", SDK_OK},
                               {"7", SDK_OK}}) {
        script(std::string("MarkAlarmHistroyRead result <Code>") + c.code + "</Code>");
        EXPECT_EQ(sdk_server_mark_alarm_read(server_, "a3"), c.rc) << c.code;
    }
    EXPECT_EQ(sdk_server_mark_all_alarms_read(server_), SDK_OK);
    ASSERT_EQ(sdk_server_get_unread_alarm_count(server_, &count), SDK_OK);
    EXPECT_EQ(count, 0);
    // Unlike the single mark, where code 7 succeeded, a scripted code 3 makes mark-all fail.
    script("MarkAlarmHistoryAllRead result <Code>3</Code>");
    EXPECT_EQ(sdk_server_mark_all_alarms_read(server_), SDK_ERR_ALARM_MARK);
}

// The reply is the 100-byte body preceded by "\r\n", so its length is 102; the caller frees the
// reply with sdk_free.
TEST_F(PlatformCalls, GenericCommandReplyAndOperationNames) {
    // A SOAP request of exactly 100 bytes, which the platform's test
    // operation sends back as its reply document.
    const std::string head = "<s:Envelope xmlns:s=\"urn:s\"><s:Body><Echo><p>";
    const std::string tail = "</p></Echo></s:Body></s:Envelope>";
    const std::string body = head + std::string(100 - head.size() - tail.size(), 'p') + tail;
    ASSERT_EQ(body.size(), 100u);
    char* reply = nullptr;
    int length = 0;
    ASSERT_EQ(sdk_server_common_command(server_, "Echo", body.c_str(), &reply, &length), SDK_OK);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(length, 102);
    EXPECT_EQ(std::string(reply, 2), "\r\n");
    EXPECT_EQ(std::string(reply + 2), body);
    EXPECT_EQ(sdk_free(reply), SDK_OK);

    const int before = static_cast<int>(peer_->requests().size());
    // Operation names with a line break, a quote, a space, a slash, non-ASCII bytes, or no text at
    // all are refused before sending. The unchanged request count after the loop shows that none
    // of them reached the platform.
    for (const char* bad : {"Echo\r\nX-Evil: 1", "Echo\"", "", "a b", "Echo/..", "\xC3\xA9"}) {
        reply = nullptr;
        EXPECT_EQ(sdk_server_common_command(server_, bad, "<x/>", &reply, &length), SDK_ERR_PARAM)
            << bad;
        EXPECT_EQ(reply, nullptr);
    }
    EXPECT_EQ(sdk_server_common_command(server_, nullptr, "<x/>", &reply, &length), SDK_ERR_PARAM);
    EXPECT_EQ(static_cast<int>(peer_->requests().size()), before) << "nothing was sent";
}

// Result 0 succeeds and result 3 gives SDK_ERR_WEB_FAILED; both requests reach the platform, so
// two are counted.
TEST_F(PlatformCalls, TokenUpload) {
    _SAVE_TOKEN_PARAM p{};
    p.host = "127.0.0.1";
    p.port = peer_->token_port();
    p.username = "demo";
    p.deviceType = 7;
    p.deviceToken = "tok";
    p.forall = 1;
    p.status = 1;
    p.timestamp = "1440000000";
    p.starttime = "2015-01-01T00:00:00";
    p.endtime = "2015-12-31T23:59:59";
    p.sn = "";
    p.key = "k";
    p.sound = "bell.mp3";
    script("SaveDeviceToken result 0");
    EXPECT_EQ(sdk_server_save_token(server_, &p), SDK_OK);
    script("SaveDeviceToken result 3");
    EXPECT_EQ(sdk_server_save_token(server_, &p), SDK_ERR_WEB_FAILED);
    EXPECT_EQ(count_of("SaveDeviceToken"), 2);
    EXPECT_EQ(sdk_server_save_token(server_, nullptr), SDK_ERR_PARAM);
    // A record with a missing text is refused before anything is sent.
    // (The record is packed: each text is cleared by name.)
    using clear_t = void (*)(_SAVE_TOKEN_PARAM&);
    // Each lambda nulls one text field of a copy of the valid record. An empty sn is accepted
    // above, but a null one is refused. The count staying at 2 proves that no refused record was
    // sent.
    const clear_t clears[] = {
        [](_SAVE_TOKEN_PARAM& r) { r.host = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.username = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.deviceToken = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.timestamp = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.starttime = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.endtime = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.sn = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.key = nullptr; },
        [](_SAVE_TOKEN_PARAM& r) { r.sound = nullptr; },
    };
    for (const clear_t clear : clears) {
        _SAVE_TOKEN_PARAM missing = p;
        clear(missing);
        EXPECT_EQ(sdk_server_save_token(server_, &missing), SDK_ERR_PARAM);
    }
    EXPECT_EQ(count_of("SaveDeviceToken"), 2);
}

// The sign-in cookie is a credential of the platform's host: the token
// service gets it only when it runs on that same host (any port).
TEST(TokenUploadCookie, GoesOnlyToThePlatformsOwnHost) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    // Runs once with the token service on another loopback address and once on the platform's own
    // address.
    for (const bool other_host : {true, false}) {
        SCOPED_TRACE(other_host ? "token service on 127.0.0.2" : "token service on 127.0.0.1");
        websvc_test::platform peer(
            "platform_peer", other_host ? std::vector<std::string>{"--token-address", "127.0.0.2"}
                                        : std::vector<std::string>{});
        ASSERT_TRUE(peer.started()) << peer.error();
        ASSERT_EQ(peer.control("fixture " + alarm_fixture()), "ok");
        login_param login(peer.port());
        sdk_server_handle server = nullptr;
        ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), SDK_OK);
        _SAVE_TOKEN_PARAM p{};
        p.host = other_host ? "127.0.0.2" : "127.0.0.1";
        p.port = peer.token_port();
        p.username = "demo";
        p.deviceType = 7;
        p.deviceToken = "tok";
        p.forall = 1;
        p.status = 1;
        p.timestamp = "1440000000";
        p.starttime = "2015-01-01T00:00:00";
        p.endtime = "2015-12-31T23:59:59";
        p.sn = "";
        p.key = "k";
        p.sound = "bell.mp3";
        ASSERT_EQ(peer.control("script SaveDeviceToken result 0"), "ok");
        EXPECT_EQ(sdk_server_save_token(server, &p), SDK_OK);
        // The platform's own requests keep carrying the session.
        EXPECT_EQ(sdk_server_get_group_list(server), SDK_OK);
        // The placeholder tells a request that never arrived apart from one whose Cookie value is
        // empty.
        std::string token_cookie = "(no request)", list_cookie = "(no request)";
        for (const auto& r : peer.requests()) {
            if (r.op == "SaveDeviceToken") token_cookie = r.header_value("Cookie");
            if (r.op == "GetGroupList") list_cookie = r.header_value("Cookie");
        }
        EXPECT_NE(list_cookie, "");
        EXPECT_NE(list_cookie, "(no request)");
        // The token request carries the same cookie as the platform's own list request only on the
        // same host; on the other host its cookie is empty.
        EXPECT_EQ(token_cookie, other_host ? "" : list_cookie);
        EXPECT_EQ(sdk_server_logout(server), SDK_OK);
    }
}

// After logout the handle no longer names a session, so each call answers SDK_ERR_NO_OBJECT.
// server_ is cleared so TearDown does not log out a second time.
TEST_F(PlatformCalls, EmptiedSessionAnswersNoObject) {
    ASSERT_EQ(sdk_server_logout(server_), SDK_OK);
    int n = 0;
    _AlarmHistoryInfo info{};
    char* reply = nullptr;
    EXPECT_EQ(sdk_server_bind_device(server_, "a", "b", &n), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_get_alarm_count(server_, &n), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_get_alarm_at(server_, 0, &info), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_server_common_command(server_, "Echo", "", &reply, &n), SDK_ERR_NO_OBJECT);
    server_ = nullptr;
}

}  // namespace
