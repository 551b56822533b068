// The administration replies, fed to the handlers directly: the number
// results, the administrator's sign-in and a camera's platform record.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "websvc_support/handler_fixture.h"
#include "websvc_support/record_fields.h"

namespace {

using websvc_test::el;
using websvc_test::envelope;
using websvc_test::field;
using websvc_test::HandlerTest;
using websvc_test::reply;
using websvc_test::val;

// The bad-reply code as an int, so it can sit in the int half of the expected pairs.
constexpr int k_bad = static_cast<int>(k_websvc_bad_reply);

// Each case gives OnAdminResult an operation name and a reply text, and expects the pair (code,
// value). The code is the transport code, and the value is the number in that operation's Result
// element. A Result that is empty, sits directly under the root, belongs to another operation, is
// missing, or comes in a reply that is not XML all give value -1 with code 0. A transport failure
// gives its own code and value 0.
TEST_F(HandlerTest, AdminResultVariants) {
    const struct {
        std::string name;
        const char* op;
        unsigned int transport;
        std::string text;
        std::pair<int, int> expected;
    } cases[] = {
        {"done", "RegisterUser", 0, reply("RegisterUser", "0"), {0, 0}},
        {"refused", "DeleteUser", 0, reply("DeleteUser", "1"), {0, 1}},
        {"device id", "BindDevice", 0, reply("BindDevice", "1042"), {0, 1042}},
        {"platform's -1", "BindDevice", 0, reply("BindDevice", "-1"), {0, -1}},
        // The unbinding is read from its "Result" element like the others.
        {"unbind", "UnbindDevice", 0, reply("UnbindDevice", "3"), {0, 3}},
        {"empty result", "ResetUserPassWord", 0, reply("ResetUserPassWord", ""), {0, -1}},
        {"indented", "RegisterUser", 0, reply("RegisterUser", "4", true), {0, 4}},
        // Found only inside the body and the response.
        {"result under the root",
         "RegisterUser",
         0,
         "\r\n<soap:Envelope><RegisterUserResult>5</RegisterUserResult></soap:Envelope>",
         {0, -1}},
        {"another operation's result", "RegisterUser", 0, reply("DeleteUser", "0"), {0, -1}},
        {"no result", "DeleteUser", 0, websvc_test::no_result("DeleteUser"), {0, -1}},
        {"not xml", "DeleteUser", 0, "\r\n<html>", {0, -1}},
        {"transport failure",
         "DeleteUser",
         k_websvc_timed_out,
         "",
         {static_cast<int>(k_websvc_timed_out), 0}},
    };
    for (const auto& c : cases) {
        // Tags any failure with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        const auto [code, value] = answer_of<int, int>([&](callback_m* d) {
            // A nonzero transport code goes with no reply text at all, which is how a failed
            // exchange reaches the handler.
            s_->OnAdminResult(c.op, c.transport, c.transport ? nullptr : c.text.c_str(), d);
        });
        EXPECT_EQ(std::make_pair(code, value), c.expected);
    }
}

// Whether the object counts as signed in: a sign-out is refused at once
// only when it does not.
bool signed_in(ServiceImpl* s) {
    // The waiter catches the sign-out's (code, bool) answer, so the probe can read the code after
    // waiting up to 15000 ms.
    bas::TAsynWaiter<void(int, bool)> waiter;
    bas::callback<void(int, bool)> done(waiter);
    // Signed in, the sign-out goes to a transport without an address.
    s->Logout(done);
    EXPECT_EQ(waiter.wait(15000), k_event_signalled);
    // Only the not-signed-in code counts as signed out. Any other answer, such as a transport
    // failure, means the object believed it was signed in.
    return waiter.v1() != static_cast<int>(k_websvc_not_signed_in);
}

// All cases run in order on the same s_, so each case starts from the sign-in state the previous
// one left. Only the exact text "true" signs in. "True", "false", an empty result or a missing
// result all sign out. The transport failure case expects true only because the case before it
// signed in.
TEST_F(HandlerTest, AdministratorSignInNeedsExactlyTrue) {
    const struct {
        unsigned int transport;
        std::string text;
        std::pair<int, bool> expected;
        bool signed_in_after;
    } cases[] = {
        {0, reply("Authenticate", "true"), {0, true}, true},
        {0,
         reply("Authenticate", "True"),
         {static_cast<int>(k_websvc_admin_refused), false},
         false},
        {0, reply("Authenticate", "true"), {0, true}, true},
        // A transport failure leaves the state as it was.
        {k_websvc_io_failed, "", {static_cast<int>(k_websvc_io_failed), false}, true},
        {0,
         reply("Authenticate", "false"),
         {static_cast<int>(k_websvc_admin_refused), false},
         false},
        {0, reply("Authenticate", "true"), {0, true}, true},
        {0, reply("Authenticate", ""), {k_bad, false}, false},
        {0, websvc_test::no_result("Authenticate"), {k_bad, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [code, value] = answer_of<int, bool>([&](callback_m* d) {
            // The same null-text convention as the admin results: a failed transport carries no
            // reply.
            s_->OnAuthenticateByAdmin(c.transport, c.transport ? nullptr : c.text.c_str(), d);
        });
        EXPECT_EQ(std::make_pair(code, value), c.expected);
        // The probe's sign-out fails at the transport, which changes nothing.
        EXPECT_EQ(signed_in(s_), c.signed_in_after);
    }
}

// The record's texts are cut to one less than their field size, and the last byte is kept for the
// terminator. For example, the 300-character Name keeps 255 characters with '\0' at index 255, the
// 40-character EthernetURI keeps 31, and the 2000-character Channel keeps 1023.
TEST_F(HandlerTest, DeviceRecordByItsSerialNumber) {
    const std::string long_name(300, 'n');
    const std::string long_channel(2000, 'c');
    const std::string content =
        el("SN", "SN0001") + el("Name", long_name) + el("URI", "10.0.0.1:80") +
        el("EthernetURI", std::string(40, 'e')) + el("LastUpdate", "2015-08-20T10:10:00") +
        el("MediaType", "") + el("Channel", long_channel) + el("Model", "M1") +
        el("Hardware", "H1") + el("Software", "S1") + el("UseTransferService", "1") +
        el("NATServerIP1", "1.1.1.1") + el("NATServerPort1", "3478") +
        el("RelayServerIP", "3.3.3.3") + el("RelayServerPort", "9000") + el("ServerSN", "") +
        el("ServerPWD", "pw");
    const auto [code, r] = answer_of<int, _QVNetAlarmDeviceInfo>([&](callback_m* d) {
        s_->OnGetDeviceInfoBySN(0, reply("GetDeviceInfoBySN", content).c_str(), d);
    });
    EXPECT_EQ(code, 0);
    // No ID element: the field stays 0, and every later field is filled.
    EXPECT_EQ(val(r.ID), 0);
    EXPECT_EQ(field(r.SN, sizeof r.SN), "SN0001");
    EXPECT_EQ(field(r.Name, sizeof r.Name), long_name.substr(0, 255));
    EXPECT_EQ(r.Name[255], '\0');
    EXPECT_EQ(field(r.URI, sizeof r.URI), "10.0.0.1:80");
    EXPECT_EQ(field(r.EthernetURI, sizeof r.EthernetURI), std::string(31, 'e'));
    EXPECT_EQ(field(r.Channel, sizeof r.Channel), long_channel.substr(0, 1023));
    // An element that is present but empty reads as -1, while an element that is absent leaves the
    // field at 0, as ServerStatus shows.
    EXPECT_EQ(val(r.MediaType), -1) << "an integer element without text";
    EXPECT_EQ(val(r.ServerStatus), 0) << "a missing integer element";
    EXPECT_EQ(val(r.UseTransferService), 1);
    EXPECT_EQ(val(r.NATServerPort1), 3478);
    EXPECT_EQ(val(r.NATServerPort2), 0);
    EXPECT_EQ(val(r.RelayServerPort), 9000);
    EXPECT_EQ(field(r.NATServerIP1, sizeof r.NATServerIP1), "1.1.1.1");
    EXPECT_EQ(field(r.RelayServerIP, sizeof r.RelayServerIP), "3.3.3.3");
    // An empty ServerSN element leaves an empty string.
    EXPECT_EQ(r.ServerSN[0], '\0');
    EXPECT_EQ(field(r.ServerPWD, sizeof r.ServerPWD), "pw");

    // Without the result element, and at a transport failure: all zero.
    const _QVNetAlarmDeviceInfo zero{};
    // The ID sits directly in the envelope with no result element, so it is not read: the code is
    // 0 and the record stays all zero.
    const auto [c2, r2] = answer_of<int, _QVNetAlarmDeviceInfo>(
        [&](callback_m* d) { s_->OnGetDeviceInfoBySN(0, envelope(el("ID", "5")).c_str(), d); });
    EXPECT_EQ(c2, 0);
    // Compares the record byte by byte with a value-initialized record.
    EXPECT_EQ(std::memcmp(&r2, &zero, sizeof zero), 0);
    const auto [c3, r3] = answer_of<int, _QVNetAlarmDeviceInfo>(
        [&](callback_m* d) { s_->OnGetDeviceInfoBySN(k_websvc_io_failed, nullptr, d); });
    EXPECT_EQ(c3, static_cast<int>(k_websvc_io_failed));
    EXPECT_EQ(std::memcmp(&r3, &zero, sizeof zero), 0);
}

}  // namespace
