// The web-service object through its registered table: what each built slot
// puts on the wire, the slots answered at once, the getters, and lifetime.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_manager.h"
#include "server/server_ref.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"
#include "server/websvc_settings.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::WebsvcTest;

// Signs in first, which itself logs AuthenticateV2 and GetUserInfo on the peer. Each case below
// counts requests only from its own starting point, so these two are never checked against a case.
TEST_F(WebsvcTest, BuiltSlotsOnTheWire) {
    ASSERT_EQ(sign_in(), answer(0, true));  // AuthenticateV2, GetUserInfo
    void* node = nullptr;
    {
        // Once get_group_list has answered, the tree is expected to hold device 2. Its node
        // pointer is kept after the tree handle is released and is wrapped in device for
        // get_device_info below.
        device_manager_r tree = ws_.get_tree();
        ASSERT_EQ(run([&](callback_m* d) { ws_.get_group_list(d); }), answer(0, true));
        node = tree.find_device_by_id(2);
        tree.release();
    }
    device_r device(node);
    const struct {
        const char* name;
        std::function<void(callback_m*)> slot;
        std::vector<std::string> ops;                               // requests it sends, in order
        std::vector<std::pair<std::string, std::string>> elements;  // of its first request
    } cases[] = {
        {"authenticate_v1",
         [&](callback_m* d) { ws_.authenticate_v1("demo", "secret", d); },
         {"Authenticate", "GetUserInfo"},
         {{"name", "demo"}, {"pass", "secret"}}},
        {"authenticate",
         [&](callback_m* d) { ws_.authenticate("demo", "secret", d); },
         {"AuthenticateV2", "GetUserInfo"},
         {{"name", "demo"}, {"pass", "secret"}}},
        {"get_device_info",
         [&](callback_m* d) { ws_.get_device_info("2", &device, d); },
         {"GetDeviceInfoByIDNew"},
         {{"did", "2"}}},
        {"get_device_list", [&](callback_m* d) { ws_.get_device_list(d); }, {"GetDeviceList"}, {}},
        {"get_group_list",
         [&](callback_m* d) { ws_.get_group_list(d); },
         {"GetTime", "GetGroupList", "GetDeviceList"},
         {}},
        {"get_my_ip", [&](callback_m* d) { ws_.get_my_ip(d); }, {"GetMyIP"}, {}},
        {"get_user_info", [&](callback_m* d) { ws_.get_user_info(d); }, {"GetUserInfo"}, {}},
        {"get_server_time", [&](callback_m* d) { ws_.get_server_time(d); }, {"GetTime"}, {}},
        {"logout", [&](callback_m* d) { ws_.logout(d); }, {"Logout"}, {}},
    };
    // Counts the requests logged before each slot runs so that only the ones this slot added are
    // checked. For example, get_group_list must add exactly three: GetTime, then GetGroupList,
    // then GetDeviceList.
    for (const auto& c : cases) {
        const std::size_t before = peer_.requests().size();
        EXPECT_EQ(run(c.slot), answer(0, true)) << c.name;
        const auto logged = peer_.requests();
        ASSERT_EQ(logged.size(), before + c.ops.size()) << c.name;
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const auto& r = logged[before + i];
            EXPECT_EQ(r.op, c.ops[i]) << c.name;
            EXPECT_EQ(r.check, "ok") << c.name << "\n" << r.bytes;
            // header_value keeps the space after the colon, hence the leading space before the
            // quoted namespace and operation.
            EXPECT_EQ(r.header_value("SOAPAction"),
                      " \"" + websvc_service_namespace() + "/" + c.ops[i] + "\"")
                << c.name;
            EXPECT_NE(
                r.body().find("<" + c.ops[i] + " xmlns=\"" + websvc_service_namespace() + "\""),
                std::string::npos)
                << r.body();
        }
        // Elements are looked up only in the first request a slot sends, and in any order.
        const std::string body = logged[before].body();
        for (const auto& [element, text] : c.elements) {
            EXPECT_NE(body.find("<" + element + ">" + text + "</" + element + ">"),
                      std::string::npos)
                << c.name << ": " << element << "\n"
                << body;
        }
        // A case with no expected elements needs its first operation written as a self-closing
        // element that carries the service namespace.
        if (c.elements.empty()) {
            const std::string empty_op =
                "<" + c.ops[0] + " xmlns=\"" + websvc_service_namespace() + "\" />";
            EXPECT_NE(body.find(empty_op), std::string::npos) << c.name << "\n" << body;
        }
    }
}

// Each of these slots must call its completion before returning, with k_websvc_not_supported and
// false. The peer's control count of 0 afterwards shows that none of them sent a request.
TEST_F(WebsvcTest, UnsupportedSlotsAnswerBeforeReturningAndSendNothing) {
    const std::function<void(callback_m*)> slots[] = {
        [&](callback_m* d) { ws_.get_dispatch_alarm("a", 1, d); },
        [&](callback_m* d) { ws_.get_history_alarm("a", 1, 2, 3, "b", "c", d); },
        [&](callback_m* d) { ws_.handle_alarm(1, 2, "a", d); },
        [&](callback_m* d) { ws_.get_alarm_handled_history(1, "a", "b", "c", d); },
        [&](callback_m* d) { ws_.get_transfer_service_info(nullptr, d); },
        [&](callback_m* d) { ws_.get_disposing_alarm("a", "b", 1, d); },
        [&](callback_m* d) { ws_.update_handled_alarm("a", 1, "b", d); },
        [&](callback_m* d) { ws_.get_sms_alarm_detail_bill("a", "b", 1, "c", 2, 3, 4, d); },
    };
    for (const auto& slot : slots) {
        int code = 0;
        // value starts as true, so the false check fails if the completion never assigns it.
        bool value = true;
        bool answered = false;
        bas::callback<void(int, bool)> done([&](int c, bool v) {
            code = c;
            value = v;
            answered = true;
        });
        slot(done);
        EXPECT_TRUE(answered);
        // The code is cast because the error constant is compared as unsigned.
        EXPECT_EQ(static_cast<unsigned int>(code), k_websvc_not_supported);
        EXPECT_FALSE(value);
    }
    // The count command returns the number of requests the peer has received since it started.
    EXPECT_EQ(peer_.control("count"), "ok 0");
}

// On a fresh instance with no reply parsed, the text getters give null or "", the lists are empty
// and the counts are zero. Both user records must compare byte for byte with value-initialised
// structs.
TEST_F(WebsvcTest, GettersBeforeAnyReply) {
    EXPECT_EQ(ws_.server_time(), nullptr);
    EXPECT_EQ(ws_.server_version(), nullptr);
    EXPECT_STREQ(ws_.get_describe(), "");
    EXPECT_TRUE(ws_.vas_info_list()->empty());
    EXPECT_TRUE(ws_.transfer_info_list()->empty());
    EXPECT_TRUE(ws_.get_alarm_history_list()->empty());
    EXPECT_EQ(ws_.get_alarm_history_count(), 0);
    EXPECT_EQ(ws_.get_sys_noti_info_count(), 0);
    EXPECT_TRUE(ws_.device_info_new_list()->empty());
    const _USER_INFO* user = ws_.user_info();
    const _USER_INFO zero{};
    EXPECT_EQ(std::memcmp(user, &zero, sizeof zero), 0);
    const _QVVASUserInfo* vas = ws_.vas_user_info();
    const _QVVASUserInfo vas_zero{};
    EXPECT_EQ(std::memcmp(vas, &vas_zero, sizeof vas_zero), 0);
}

// Each get_tree call returns the same store and adds one reference. The service's own reference
// plus a and b makes 3. Releasing the service drops the count to 2, and the root is still
// reachable through a.
TEST_F(WebsvcTest, TheTreeIsSharedAndRetainedPerCall) {
    device_manager_r a = ws_.get_tree();
    device_manager_r b = ws_.get_tree();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.x_self(), b.x_self());
    auto* store = static_cast<device_manager_t*>(a.x_self());
    EXPECT_EQ(store->ref_count(), 3);
    // The tree outlives the web-service object while the caller holds it.
    ws_.release();
    EXPECT_EQ(store->ref_count(), 2);
    EXPECT_NE(a.get_root(), nullptr);
    a.release();
    b.release();
}

// The peer holds its GetTime reply for 200 ms, so the request is still in flight when ws_ is
// released. The completion must still arrive, with (0, true).
TEST_F(WebsvcTest, ReleasingWithARequestPendingStillAnswers) {
    script("GetTime delay 200");
    bas::TAsynWaiter<void(int, bool)> waiter;
    bas::callback<void(int, bool)> done(waiter);
    ws_.get_server_time(done);
    ws_.release();
    ASSERT_EQ(waiter.wait(websvc_test::k_answer_wait_ms), k_event_signalled);
    EXPECT_EQ(waiter.v1(), 0);
    EXPECT_TRUE(waiter.v2());
}

// Creates the transport object through its own registered table rather than through the web
// service, and sends a hand-built GetTime envelope straight to the peer.
TEST_F(WebsvcTest, TheTransportFacadeIsRegistered) {
    server_r server;
    server.x_new_instance();
    ASSERT_TRUE(server);
    server.set_addr("127.0.0.1", peer_.port());
    server.set_keep_time(60);
    using waiter_t = bas::TAsynWaiter<void(unsigned int, std::string)>;
    waiter_t waiter;
    // The lambda captures only this pointer, so waiter must stay alive until the callback runs,
    // which the wait below ensures.
    waiter_t* target = &waiter;
    // The text lives only during the call: the waiter keeps a copy.
    bas::callback<void(unsigned int, const char*)> done(
        [target](unsigned int code, const char* text) {
            waiter_t* w = target;
            // cbfunc takes the address of a waiter pointer. A null text is stored as an empty
            // string.
            waiter_t::cbfunc(&w, code, std::string(text ? text : ""));
        });
    CXml doc;
    BuildEnvelope("GetTime", doc, MSG_TYPE_CLIENT);
    server.send_message("GetTime", doc.encode(), done);
    ASSERT_EQ(waiter.wait(websvc_test::k_answer_wait_ms), k_event_signalled);
    EXPECT_EQ(waiter.v1(), 0u);
    // Only the presence of the result element is checked, not its value.
    EXPECT_NE(waiter.v2().find("<GetTimeResult>"), std::string::npos);
    server.release();
}

}  // namespace
