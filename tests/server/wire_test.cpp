// Every operation of the web-service object against the simulated platform:
// the endpoint, SOAPAction, operation element and request elements on the
// wire (the platform checks names, order and value forms of each), and the
// answer to a well-formed reply.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bas/mem.h"
#include "server/websvc_settings.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::WebsvcTest;

// Renders a completion's values as one string, so that each case compares text and a mismatch
// prints the values. For example, an (int, bool) answer of 0 and true becomes "(0, true)".
std::string show(const std::tuple<int>& a) {
    return "(" + std::to_string(std::get<0>(a)) + ")";
}
std::string show(const std::tuple<int, int>& a) {
    return "(" + std::to_string(std::get<0>(a)) + ", " + std::to_string(std::get<1>(a)) + ")";
}
std::string show(const std::tuple<int, bool>& a) {
    return "(" + std::to_string(std::get<0>(a)) + ", " + (std::get<1>(a) ? "true" : "false") + ")";
}

// One operation under test. run calls the slot and renders its answer, and answer is the expected
// rendering. port and path say where on the peer its requests must arrive, and they default to the
// main client endpoint.
struct wire_case {
    std::string name;
    std::function<std::string()> run;  // runs the slot, renders its answer
    std::string answer;
    std::vector<std::string> ops;                               // requests it sends, in order
    std::vector<std::pair<std::string, std::string>> elements;  // of the first request
    // This is compared with the port name in the peer's log, which is "main" or "token".
    std::string port = "main";
    std::string path = "/Service/Clientex.asmx";
};

// Adds a helper that turns a slot call into a case runner for the table below.
class WireTest : public WebsvcTest {
protected:
    // A... must match one of the show overloads above: (int), (int, int) or (int, bool). Otherwise
    // the call to show does not compile.
    template <class... A>
    std::function<std::string()> slot(std::function<void(callback_m*)> call) {
        // call is captured by value, so the runner holds its own copy of the slot; this is
        // captured for run_as.
        return [this, call] { return show(run_as<A...>(call)); };
    }
};

TEST_F(WireTest, EveryOperationOnTheWire) {
    // Every case needs a signed-in session; the sign-in requests come before the first case's
    // starting count.
    ASSERT_EQ(sign_in(), websvc_test::answer(0, true));
    // devices, group and share are locals that the slot lambdas capture by reference, and they
    // stay alive for the whole loop.
    int32_t devices[] = {1, 2};
    _QVGroupInfo group{};
    group.ID = 5;
    // The ampersand checks escaping: ModifyGroup is expected to carry "Shop &amp; Co" on the wire.
    group.Name = const_cast<char*>("Shop & Co");
    group.Comment = const_cast<char*>("front");
    group.ParentID = 0;
    // The two device IDs are expected as two int32 elements, in this order, after ParentID.
    group.Devices = devices;
    group.DeviceCount = 2;
    _DeviceShareInfo share{};
    std::strcpy(share.DeviceID, "1");
    std::strcpy(share.Tags, "home");
    std::strcpy(share.Description, "door");
    // A whole envelope for common_command, sent unchanged. The peer echoes it back, and the reply
    // text is expected to be this body preceded by CR LF.
    const std::string echo_body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Echo><x>1</x>"
        "</Echo></soap:Body></soap:Envelope>";
    // The administration cases expect their requests at this path on the main port.
    const std::string manage = "/Service/Manage.asmx";
    // A short alias, so that the case table stays readable.
    auto& w = ws_;
    const wire_case cases[] = {
        // Account and registration.
        {"register_user", slot<int, bool>([&](callback_m* d) { w.register_user("newbie", "pw", d); }),
         "(0, true)", {"RegisterUser"}, {{"name", "newbie"}, {"pass", "pw"}}},
        {"register_and_bind_user",
         slot<int, bool>([&](callback_m* d) {
             w.register_and_bind_user("newbie2", "pw", "SN0100", "bindme", d);
         }),
         "(0, true)", {"RegisterAndBindUser"},
         {{"name", "newbie2"}, {"pass", "pw"}, {"sn", "SN0100"}, {"bindpass", "bindme"}}},
        {"modify_password",
         slot<int, bool>([&](callback_m* d) { w.modify_password("secret", "secret", d); }),
         "(0, true)", {"ModifyPassword"}, {{"oldPass", "secret"}, {"newPass", "secret"}}},
        {"user_exist", slot<int>([&](callback_m* d) { w.user_exist("demo", d); }), "(1)",
         {"UserExists"}, {{"userName", "demo"}}},
        {"register_user_with_mobile",
         slot<int>([&](callback_m* d) {
             w.register_user_with_mobile("mob", "pw", "13900000000", "1234", d);
         }),
         "(0)", {"RegisterUserWithMobile"},
         {{"name", "mob"}, {"pass", "pw"}, {"mobile", "13900000000"}, {"captcha", "1234"}}},
        // The platform answers 1 when it has registered, sent or reset.
        {"register_user_with_email",
         slot<int>([&](callback_m* d) { w.register_user_with_email("mail", "pw", "m@x.org", d); }),
         "(1)", {"RegisterUserWithEmail"}, {{"name", "mail"}, {"pass", "pw"}, {"email", "m@x.org"}}},
        {"request_mobile_captcha",
         slot<int>([&](callback_m* d) { w.request_mobile_captcha("mob", "139", d); }), "(1)",
         {"RequestMobileCaptcha"}, {{"name", "mob"}, {"mobile", "139"}}},
        {"request_mobile_auth_code",
         slot<int>([&](callback_m* d) { w.request_mobile_auth_code("mob", "139", d); }), "(1)",
         {"RequestMobileAuthCode"}, {{"name", "mob"}, {"mobile", "139"}}},
        {"reset_password_by_email",
         slot<int>([&](callback_m* d) { w.reset_password_by_email("demo", "demo@example.com", d); }),
         "(1)", {"ResetPasswordByEMail"}, {{"name", "demo"}, {"email", "demo@example.com"}}},
        {"reset_password_by_mobile",
         slot<int>([&](callback_m* d) {
             w.reset_password_by_mobile("demo", "secret", "13800000000", "1234", d);
         }),
         "(1)", {"ResetPasswordByMobile"},
         {{"name", "demo"}, {"newpass", "secret"}, {"mobile", "13800000000"}, {"captcha", "1234"}}},
        {"set_privacy", slot<int, bool>([&](callback_m* d) { w.set_privacy("SN0001,SN0003", 1, d); }),
         "(0, true)", {"SetPrivacy"}, {{"sns", "SN0001,SN0003"}, {"privacyStatus", "1"}}},
        {"get_privacy", slot<int, int>([&](callback_m* d) { w.get_privacy("SN0001", d); }),
         "(0, 1)", {"GetPrivacy"}, {{"sn", "SN0001"}}},
        {"upgrade_user_name",
         slot<int, int>([&](callback_m* d) { w.upgrade_user_name("demo2", "1234", d); }), "(0, 0)",
         {"UpdateUserName"}, {{"userName", "demo2"}, {"captCha", "1234"}}},
        {"register_user_by_mobile",
         slot<int, int>([&](callback_m* d) {
             w.register_user_by_mobile("13700000000", "Nick", "pw", "1234", d);
         }),
         "(0, 0)", {"RegisterUserByMobile"},
         {{"mobile", "13700000000"}, {"nickname", "Nick"}, {"pass", "pw"}, {"captcha", "1234"}}},
        {"nick_name_exists", slot<int, bool>([&](callback_m* d) { w.nick_name_exists("Demo", d); }),
         "(0, true)", {"NickNameExists"}, {{"nickName", "Demo"}}},
        {"feedback", slot<int>([&](callback_m* d) { w.feedback("hello", "123", "456", d); }), "(0)",
         {"Feedback"}, {{"content", "hello"}, {"phone", "123"}, {"qq", "456"}}},
        // Relay, value-added service and token.
        {"set_vas_detail_record",
         slot<int, bool>([&](callback_m* d) {
             // The first text argument is not among the expected elements. TimeLong carries 3 and
             // Flow carries 4, but Flow is expected before TimeLong in the body, because elements
             // are matched in listed order.
             w.set_vas_detail_record("unused", "SN0001", 1, 2, 3, 4, "wifi", "1.2.3.4", "dest", d);
         }),
         "(0, true)", {"SetVASDetailRecord"},
         {{"DeviceSN", "SN0001"}, {"StartTime", "1"}, {"EndTime", "2"}, {"Flow", "4"},
          {"TimeLong", "3"}, {"Ip", "1.2.3.4"}, {"LoginWay", "wifi"}, {"Destination", "dest"}}},
        {"get_vas_detail_record",
         slot<int, bool>([&](callback_m* d) {
             w.get_vas_detail_record("SN0001", "1.2.3.4", "wifi", 1, 2, 3, d);
         }),
         "(0, true)", {"GetVASDetailRecord"},
         {{"DeviceSN", "SN0001"}, {"StartTime", "1"}, {"EndTime", "2"}, {"Ip", "1.2.3.4"},
          {"LoginWay", "wifi"}, {"nextPageNum", "3"}}},
        {"get_vas_user_info", slot<int, bool>([&](callback_m* d) { w.get_vas_user_info(d); }),
         "(0, false)", {"GetVASUserinfo"}, {}},
        {"get_transfer_service_info_ex",
         slot<int, bool>([&](callback_m* d) { w.get_transfer_service_info_ex(d); }), "(0, true)",
         {"GetTransferServiceInfoEx", "GetDeviceTransferConfig"}, {}},
        {"get_device_transfer_config",
         slot<int, bool>([&](callback_m* d) { w.get_device_transfer_config(7, d); }), "(0, true)",
         {"GetDeviceTransferConfig"}, {{"deviceID", "7"}}},
        {"authenticate_with_captcha",
         slot<int, bool>([&](callback_m* d) {
             w.authenticate_with_captcha("demo", "secret", "1234", d);
         }),
         "(0, true)", {"AuthenticateWithCaptcha"},
         {{"name", "demo"}, {"pass", "secret"}, {"captcha", "1234"}}},
        {"request_2_step_captcha",
         slot<int, bool>([&](callback_m* d) { w.request_2_step_captcha("demo", 2, d); }),
         "(0, true)", {"Request2StepCaptcha"}, {{"name", "demo"}, {"type", "2"}}},
        {"update_device_config_for_linkman_info",
         slot<int, bool>([&](callback_m* d) {
             // The two leading texts are not among the expected elements; only deviceID 1 and the
             // linkman fields are.
             w.update_device_config_for_linkman_info("u1", "u2", 1, "Ann", "139", "Road 1", d);
         }),
         "(0, true)", {"UpdateDeviceConfigForLinkManInfo"},
         {{"deviceID", "1"}, {"linkmanName", "Ann"}, {"linkmanMobile", "139"},
          {"linkmanAddress", "Road 1"}}},
        {"save_token",
         slot<int, int>([&](callback_m* d) {
             // Goes to the peer's second listener, whose port the platform asked the peer for at
             // start-up. The case expects port "token" and path /TokenService.asmx.
             w.save_token("127.0.0.1", peer_.token_port(), "demo", 1, "tok", 0, 1, "ts", "s", "e",
                          "SN0001", "k", "bell", d);
         }),
         "(0, 0)", {"SaveDeviceToken"},
         {{"username", "demo"}, {"deviceType", "1"}, {"deviceToken", "tok"}, {"forall", "0"},
          {"status", "1"}, {"timestamp", "ts"}, {"starttime", "s"}, {"endtime", "e"},
          {"sn", "SN0001"}, {"key", "k"}, {"sound", "bell"}},
         "token", "/TokenService.asmx"},
        {"get_session_left_time",
         slot<int, int>([&](callback_m* d) { w.get_session_left_time(d); }), "(0, 1800)",
         {"GetSessionLeftTime"}, {}},
        {"get_server_version", slot<int, bool>([&](callback_m* d) { w.get_server_version(d); }),
         "(0, true)", {"Version"}, {}},
        // Groups and devices.
        {"add_group", slot<int, bool>([&](callback_m* d) { w.add_group("Office", "2F", 5, d); }),
         "(0, true)", {"AddGroup"}, {{"name", "Office"}, {"comment", "2F"}, {"parentID", "5"}}},
        {"modify_group", slot<int, bool>([&](callback_m* d) { w.modify_group(group, d); }),
         "(0, true)", {"ModifyGroup"},
         {{"ID", "5"}, {"Name", "Shop &amp; Co"}, {"Comment", "front"}, {"ParentID", "0"},
          {"int32", "1"}, {"int32", "2"}}},
        {"move_group", slot<int, bool>([&](callback_m* d) { w.move_group(6, 0, d); }), "(0, true)",
         {"MoveGroup"}, {{"groupID", "6"}, {"parentID", "0"}}},
        {"change_device_group",
         slot<int, bool>([&](callback_m* d) { w.change_device_group(3, 5, d); }), "(0, true)",
         {"ChangeDeviceGroup"}, {{"deviceID", "3"}, {"groupID", "5"}}},
        {"delete_group", slot<int, bool>([&](callback_m* d) { w.delete_group(6, d); }),
         "(0, true)", {"DeleteGroup"}, {{"groupID", "6"}}},
        {"rename_device", slot<int, bool>([&](callback_m* d) { w.rename_device(1, "Front", d); }),
         "(0, true)", {"RenameDevice"}, {{"deviceID", "1"}, {"newName", "Front"}}},
        {"bind_device", slot<int, int>([&](callback_m* d) { w.bind_device("SN0100", "bindme", d); }),
         "(0, 1000)", {"BindDevice"}, {{"sn", "SN0100"}, {"pass", "bindme"}}},
        {"unbind_device", slot<int, bool>([&](callback_m* d) { w.unbind_device(1000, d); }),
         "(0, true)", {"UnbindDevice"}, {{"deviceID", "1000"}}},
        // Alarms and notices.
        {"get_alarm_history",
         slot<int, bool>([&](callback_m* d) { w.get_alarm_history("2015-01-01", "2015-12-31", 0, d); }),
         "(0, true)", {"GetAlarmHistory"},
         {{"startTime", "2015-01-01"}, {"endTime", "2015-12-31"}, {"pageIndex", "0"}}},
        {"get_alarm_history_unread_count",
         slot<int, int>([&](callback_m* d) { w.get_alarm_history_unread_count(d); }), "(0, 0)",
         {"GetAlarmHistoryUnReadCount"}, {}},
        {"mark_alarm_history_all_read",
         slot<int, int>([&](callback_m* d) { w.mark_alarm_history_all_read(d); }), "(0, 0)",
         {"MarkAlarmHistoryAllRead"}, {}},
        {"mark_alarm_history_read",
         slot<int, int>([&](callback_m* d) { w.mark_alarm_history_read("a1", d); }), "(0, 2)",
         {"MarkAlarmHistroyRead"}, {{"id", "a1"}}},
        {"get_system_notification_info",
         slot<int, bool>([&](callback_m* d) { w.get_system_notification_info("s", "e", d); }),
         "(0, true)", {"GetSystemNoticationInfo"}, {{"startTime", "s"}, {"endTime", "e"}}},
        {"get_alarm",
         [&] {
             // The alarm record is rendered by its ID text. The expected "(0, )" means the ID
             // arrives empty.
             const auto [code, record] = run_as<int, _AlarmInfo>(
                 [&](callback_m* d) { w.get_alarm("a1", d); });
             return "(" + std::to_string(code) + ", " + record.ID + ")";
         },
         "(0, )", {"GetAlarm"}, {{"aid", "a1"}}},
        {"delete_alarm_history", slot<int>([&](callback_m* d) { w.delete_alarm_history("a1", d); }),
         "(2)", {"DeleteAlarmHistory"}, {{"alarmId", "a1"}}},
        // Sharing.
        {"get_share_device",
         slot<int, bool>([&](callback_m* d) { w.get_share_device(0, "tag", true, d); }),
         "(0, true)", {"GetShareDevice"}, {{"pageIndex", "0"}, {"tags", "tag"}, {"isOnlie", "1"}}},
        {"cancel_device_share", slot<int>([&](callback_m* d) { w.cancel_device_share("1,2", d); }),
         "(0)", {"CancelDeviceShare"}, {{"ids", "1,2"}}},
        {"update_device_share",
         slot<int>([&](callback_m* d) { w.update_device_share(&share, 1, d); }), "(0)",
         {"UpdateDeviceShare"}, {{"DeviceID", "1"}, {"Tags", "home"}, {"Description", "door"}}},
        {"set_device_share", slot<int>([&](callback_m* d) { w.set_device_share(&share, 1, d); }),
         "(0)", {"SetDeviceShare"}, {{"DeviceID", "1"}, {"Tags", "home"}, {"Description", "door"}}},
        {"get_device_share_state_by_id",
         slot<int, int>([&](callback_m* d) { w.get_device_share_state_by_id("1", d); }), "(3, 0)",
         {"GetDeviceShareStateById"}, {{"deviceid", "1"}}},
        // The generic command: the body goes out as it is and comes back.
        {"common_command",
         [&] {
             // The completion hands over a buffer and its length. Exactly length bytes are copied,
             // and the buffer is then freed here with mem_free.
             const auto [text, length] = run_as<char*, int>(
                 [&](callback_m* d) { w.common_command("Echo", echo_body.c_str(), d); });
             const std::string got = text ? std::string(text, static_cast<std::size_t>(length)) : "";
             mem_free(text);
             // A match renders as "echoed", so a mismatch prints the whole received text.
             return got == "\r\n" + echo_body ? std::string("echoed") : got;
         },
         "echoed", {"Echo"}, {{"x", "1"}}},
        // Administration, on the management endpoint.
        {"authenticate_by_admin",
         slot<int, bool>([&](callback_m* d) { w.authenticate_by_admin("root", "toor", d); }),
         "(0, true)", {"Authenticate"}, {{"adminUserName", "root"}, {"password", "toor"}}, "main",
         manage},
        {"register_user_by_admin",
         slot<int, int>([&](callback_m* d) { w.register_user_by_admin("adm", "pw", d); }), "(0, 0)",
         {"RegisterUser"}, {{"userName", "adm"}, {"passWord", "pw"}}, "main", manage},
        {"reset_user_password_by_admin",
         slot<int, int>([&](callback_m* d) { w.reset_user_password_by_admin("adm", d); }),
         "(0, 0)", {"ResetUserPassWord"}, {{"userName", "adm"}}, "main", manage},
        {"bind_device_to_user_by_admin",
         slot<int, int>([&](callback_m* d) {
             w.bind_device_to_user_by_admin("adm", "SN0002", "pw", d);
         }),
         "(0, 2)", {"BindDevice"}, {{"userName", "adm"}, {"sn", "SN0002"}, {"devicePassword", "pw"}},
         "main", manage},
        {"unbind_device_from_user_by_admin",
         slot<int, int>([&](callback_m* d) { w.unbind_device_from_user_by_admin("adm", "SN0002", d); }),
         "(0, 0)", {"UnbindDevice"}, {{"userName", "adm"}, {"sn", "SN0002"}}, "main", manage},
        {"delete_user_by_admin",
         slot<int, int>([&](callback_m* d) { w.delete_user_by_admin("adm", d); }), "(0, 0)",
         {"DeleteUser"}, {{"userName", "adm"}}, "main", manage},
        {"get_device_by_sn_admin",
         [&] {
             // The device record is rendered by its numeric ID followed by its Name, so the
             // expected value is "(0, 2 NVR)".
             const auto [code, record] = run_as<int, _QVNetAlarmDeviceInfo>(
                 [&](callback_m* d) { w.get_device_by_sn_admin("SN0002", d); });
             return "(" + std::to_string(code) + ", " + std::to_string(record.ID) + " " +
                    record.Name + ")";
         },
         "(0, 2 NVR)", {"GetDeviceInfoBySN"}, {{"sn", "SN0002"}}, "main", manage},
    };
    for (const wire_case& c : cases) {
        // Attaches the case name to every failure reported in this iteration.
        SCOPED_TRACE(c.name);
        const std::size_t before = peer_.requests().size();
        EXPECT_EQ(c.run(), c.answer);
        const auto logged = peer_.requests();
        // ASSERT stops the test at the first wrong count. Without it, logged[before] below could
        // read past the end when a case added no request.
        ASSERT_EQ(logged.size(), before + c.ops.size());
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const auto& r = logged[before + i];
            EXPECT_EQ(r.op, c.ops[i]);
            EXPECT_EQ(r.check, "ok") << r.bytes;
            // Token requests use the provider namespace, and their SOAPAction joins namespace and
            // operation directly, as ns + "SaveDeviceToken". The others put a slash between the
            // two.
            const bool token = c.port == "token";
            const std::string& ns =
                token ? websvc_provider_namespace() : websvc_service_namespace();
            // For common_command the body comes from the caller, so only its operation and the
            // peer's check are tested. Port, path, SOAPAction and the operation element are
            // skipped.
            if (c.name == "common_command") continue;
            EXPECT_EQ(r.port, c.port);
            // rfind at position 0 tests that the bytes begin with this request line.
            EXPECT_EQ(r.bytes.rfind("POST " + c.path + " HTTP/1.1\r\n", 0), 0u) << r.header();
            EXPECT_EQ(r.header_value("SOAPAction"),
                      " \"" + ns + (token ? "" : "/") + c.ops[i] + "\"");
            EXPECT_NE(r.body().find("<" + c.ops[i] + " xmlns=\"" + ns + "\""), std::string::npos)
                << r.body();
        }
        // Element texts, in order, in the first request's body.
        const std::string body = logged[before].body();
        // at moves past each match, so elements must appear in the listed order. A miss leaves at
        // where it was, so the later elements are still looked for.
        std::size_t at = 0;
        for (const auto& [element, text] : c.elements) {
            const std::string want = "<" + element + ">" + text + "</" + element + ">";
            const std::size_t found = body.find(want, at);
            EXPECT_NE(found, std::string::npos) << want << "\n" << body;
            if (found != std::string::npos) at = found + want.size();
        }
    }
    // The chained relay request asks for every device.
    const auto logged = peer_.requests();
    // get_transfer_service_info_ex chains a GetDeviceTransferConfig request. Somewhere in the
    // whole log, one such request must carry deviceID -1, unlike the 7 sent by
    // get_device_transfer_config.
    for (const auto& r : logged)
        if (r.op == "GetDeviceTransferConfig" &&
            r.body().find("<deviceID>-1</deviceID>") != std::string::npos)
            return;
    ADD_FAILURE() << "no relay settings request for every device";
}

// Null text arguments must still produce a request that passes the peer's check, with content and
// qq written as self-closing elements.
TEST_F(WireTest, NullTextsGiveEmptyElements) {
    ASSERT_EQ(sign_in(), websvc_test::answer(0, true));
    const auto [code] = run_as<int>([&](callback_m* d) { ws_.feedback(nullptr, "1", nullptr, d); });
    EXPECT_EQ(code, 0);
    const auto logged = peer_.requests();
    ASSERT_FALSE(logged.empty());
    // The last logged request is the Feedback just sent.
    EXPECT_EQ(logged.back().check, "ok");
    const std::string body = logged.back().body();
    EXPECT_NE(body.find("<content />"), std::string::npos) << body;
    EXPECT_NE(body.find("<qq />"), std::string::npos) << body;
}

}  // namespace
