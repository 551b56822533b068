// Relay services and settings written into the device tree, the push token,
// the server version, the session's time and the value-added-service record,
// against the simulated platform.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/websvc_errors.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::str;
using websvc_test::val;
using websvc_test::WebsvcTreeTest;

// The three services cover the cases the chain treats differently: S1 is complete, "No id" lacks
// TransferServiceID, and S2 has an empty NATServerPort1 and no relay fields at all.
const char* const k_services = R"(
  "transfer_services": [
    {"ServiceName": "East", "NATServerIP1": "1.1.1.1", "NATServerPort1": 3478,
     "NATServerIP2": "2.2.2.2", "NATServerPort2": 3479, "RelayServerIP": "3.3.3.3",
     "RelayServerPort": 9000, "ServiceTimeStart": "2015-01-01", "ServiceTimeEnd": "2016-01-01",
     "TransferServiceID": "S1", "ServerSN": "R1"},
    {"ServiceName": "No id", "NATServerIP1": "9.9.9.9"},
    {"ServiceName": "West", "NATServerPort1": "", "TransferServiceID": "S2"}
  ])";

// This builds the simulated platform's data: user demo/secret, no groups, devices 1 and 3, the
// services above, and the given text as the transfer_configs array.
std::string fixture(const std::string& configs) {
    return R"({"time": "2015-08-20T10:11:12", "require_session": false,
  "users": [{"name": "demo", "pass": "secret", "info": {"ID": 7}}],
  "groups": [],
  "devices": [{"ID": 1, "SN": "SN1", "Name": "A"}, {"ID": 3, "SN": "SN3", "Name": "C"}],)" +
           std::string(k_services) + R"(, "transfer_configs": [)" + configs + "]}";
}

class RelayTest : public WebsvcTreeTest {
protected:
    // One call sends GetTransferServiceInfoEx and then GetDeviceTransferConfig, as the request log
    // in the first test shows.
    websvc_test::answer_t relay() {
        return run([&](callback_m* d) { ws_.get_transfer_service_info_ex(d); });
    }
    // The relay record a command-2 read of the device's node shows.
    const _NODE_TRANSFER_INFO* relay_of(int id) const {
        // This returns null when the node gives no record for DEVICE_COMMAND_TRANSFER, so a device
        // without relay data can be told apart.
        void* record = nullptr;
        int size = 0;
        device_r(tree_.find_device_by_id(id))
            .get_device_config(DEVICE_COMMAND_TRANSFER, &record, &size);
        return record ? static_cast<_NODE_INFO*>(record)->TransferInfo : nullptr;
    }
    // This reads UseTransferService from the device's info record and assumes the record exists.
    // The transfer settings write this flag even when their service is unknown.
    int use_of(int id) const {
        void* record = nullptr;
        int size = 0;
        device_r(tree_.find_device_by_id(id))
            .get_device_config(DEVICE_COMMAND_INFO, &record, &size);
        return val(static_cast<_NODE_DEVICE_INFO*>(static_cast<_NODE_INFO*>(record)->Info)
                       ->UseTransferService);
    }
};

TEST_F(RelayTest, TheRelayChainFillsTheDevicesTransferRecords) {
    // Device 1 uses S1. Device 3 names S9, which no service has. The third setting, also for
    // device 3, has no ServiceID.
    load(fixture(R"({"DeviceID": 1, "DeviceSN": "SN1", "UseTransferService": 1, "ServiceID": "S1"},
                    {"DeviceID": 3, "DeviceSN": "SN3", "UseTransferService": 2, "ServiceID": "S9"},
                    {"DeviceID": 3, "UseTransferService": 5})"));
    // The tree is loaded first so that devices 1 and 3 exist for the settings to land on.
    ASSERT_EQ(run([&](callback_m* d) { ws_.get_group_list(d); }), answer(0, true));
    ASSERT_EQ(relay(), answer(0, true));

    // Two services kept (one had no id), in reply order, texts copied.
    const transfer_info_list_t& services = *ws_.transfer_info_list();
    ASSERT_EQ(services.size(), 2u);
    const QVTransferServiceInfoEx* east = services.front();
    EXPECT_EQ(str(val(east->ServiceName)), "East");
    EXPECT_EQ(str(val(east->TransferServiceID)), "S1");
    EXPECT_EQ(str(val(east->ServerSN)), "R1");
    EXPECT_EQ(str(val(east->ServiceTimeEnd)), "2016-01-01");
    EXPECT_EQ(val(east->NATServerPort2), 3479);
    const QVTransferServiceInfoEx* west = services.back();
    // An integer element present without text reads as -1. A missing one, on the next line, reads
    // as 0.
    EXPECT_EQ(val(west->NATServerPort1), -1) << "an integer element without text";
    EXPECT_EQ(val(west->RelayServerPort), 0) << "a missing integer element";
    EXPECT_EQ(val(west->RelayServerIP), nullptr);

    // Device 1 uses service S1: a command-2 read shows its servers.
    const _NODE_TRANSFER_INFO* relay1 = relay_of(1);
    ASSERT_NE(relay1, nullptr);
    EXPECT_EQ(str(val(relay1->NATServerIP1)), "1.1.1.1");
    EXPECT_EQ(val(relay1->NATServerPort1), 3478);
    EXPECT_EQ(str(val(relay1->NATServerIP2)), "2.2.2.2");
    EXPECT_EQ(val(relay1->NATServerPort2), 3479);
    EXPECT_EQ(str(val(relay1->RelayServerIP)), "3.3.3.3");
    EXPECT_EQ(val(relay1->RelayServerPort), 9000);
    EXPECT_EQ(use_of(1), 1);
    // Device 3 names a service nobody has: its flag only. The setting
    // without a ServiceID was dropped.
    const _NODE_TRANSFER_INFO* relay3 = relay_of(3);
    // The record for device 3 is either absent or has no NAT address, because S9 matched no
    // service.
    EXPECT_TRUE(!relay3 || !val(relay3->NATServerIP1));
    EXPECT_EQ(use_of(3), 2);
    // Two of the three settings are kept: the one without a ServiceID is dropped.
    EXPECT_EQ(impl()->TransferConfigList_()->size(), 2u);

    // The request log holds GetTime, the two tree requests, and then the chain's two requests, in
    // that order.
    std::string ops;
    for (const auto& r : peer_.requests()) ops += r.op + " ";
    EXPECT_EQ(
        ops,
        "GetTime GetGroupList GetDeviceList GetTransferServiceInfoEx GetDeviceTransferConfig ");

    // Again: the settings are replaced, not appended.
    ASSERT_EQ(relay(), answer(0, true));
    EXPECT_EQ(impl()->TransferConfigList_()->size(), 2u);
    EXPECT_EQ(ws_.transfer_info_list()->size(), 2u);
}

TEST_F(RelayTest, ASettingForAMissingDeviceAnswersFalse) {
    // Device 99 is not in the tree, so the whole call answers (0, false). The earlier setting for
    // device 1 has already been applied by then.
    load(fixture(R"({"DeviceID": 1, "UseTransferService": 1, "ServiceID": "S1"},
                    {"DeviceID": 99, "UseTransferService": 1, "ServiceID": "S1"})"));
    ASSERT_EQ(run([&](callback_m* d) { ws_.get_group_list(d); }), answer(0, true));
    EXPECT_EQ(relay(), answer(0, false));
    EXPECT_NE(relay_of(1), nullptr) << "settings before the missing device stay applied";
}

TEST_F(RelayTest, ListsAreWalkedOncePerItem) {
    // Other children among the items must not make the last item read again.
    load(fixture(""));
    ASSERT_EQ(run([&](callback_m* d) { ws_.get_group_list(d); }), answer(0, true));
    // The two service items are separated and followed by other elements. Each item must still be
    // read exactly once.
    script(
        R"(GetTransferServiceInfoEx result <TransferServiceInfoEx><TransferServiceID>S1</TransferServiceID></TransferServiceInfoEx><Note>x</Note><Note>y</Note><TransferServiceInfoEx><TransferServiceID>S2</TransferServiceID></TransferServiceInfoEx><Other />)");
    script(
        R"(GetDeviceTransferConfig result <DeviceTransferConfig><DeviceID>1</DeviceID><ServiceID>S2</ServiceID></DeviceTransferConfig><Note /><Note /><Note />)");
    ASSERT_EQ(relay(), answer(0, true));
    ASSERT_EQ(ws_.transfer_info_list()->size(), 2u);
    EXPECT_EQ(str(val(ws_.transfer_info_list()->back()->TransferServiceID)), "S2");
    // Exactly one setting is kept, despite the three Note siblings after it.
    EXPECT_EQ(impl()->TransferConfigList_()->size(), 1u);
}

TEST_F(RelayTest, FailuresOfTheFirstRequestEndTheChain) {
    load(fixture(""));
    const struct {
        std::string script;
        websvc_test::answer_t expected;
    } cases[] = {
        {"GetTransferServiceInfoEx close", answer(static_cast<int>(k_websvc_bad_reply), false)},
        {"GetTransferServiceInfoEx status 404 Not Found",
         answer(static_cast<int>(k_websvc_bad_status), false)},
        // Body and response without the result element.
        {R"(GetTransferServiceInfoEx body <soap:Envelope><soap:Body><GetTransferServiceInfoExResponse /></soap:Body></soap:Envelope>)",
         answer(static_cast<int>(k_websvc_bad_reply), false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::size_t before = peer_.requests().size();
        script(c.script);
        EXPECT_EQ(relay(), c.expected);
        // Each failure sends exactly one request and leaves the service list empty.
        EXPECT_EQ(peer_.requests().size(), before + 1) << "no chained request";
        EXPECT_TRUE(ws_.transfer_info_list()->empty());
    }
    // A reply that is not SOAP at all is read leniently and still chains.
    const std::size_t before = peer_.requests().size();
    // A plain <html/> body answers (0, true) and is followed by the second request.
    script("GetTransferServiceInfoEx body <html/>");
    EXPECT_EQ(relay(), answer(0, true));
    EXPECT_EQ(peer_.requests().size(), before + 2);
}

TEST_F(RelayTest, TokenAnswers) {
    const auto token = [&](const char* host, uint16_t port) {
        return run_int([&](callback_m* d) {
            // The port is the simulated platform's token port, so the request reaches the token
            // service rather than the main one.
            ws_.save_token(host, port, "demo", 1, "tok", 0, 1, "", "", "", "SN1", "", "", d);
        });
    };
    EXPECT_EQ(token("127.0.0.1", peer_.token_port()), std::make_tuple(0, 0));
    EXPECT_EQ(peer_.requests().back().port, "token");
    // A token the service refuses, and one the transport could not deliver.
    script("SaveDeviceToken result -1");
    EXPECT_EQ(token("127.0.0.1", peer_.token_port()), std::make_tuple(0, -1));
    script("SaveDeviceToken close");
    EXPECT_EQ(token("127.0.0.1", peer_.token_port()),
              std::make_tuple(static_cast<int>(k_websvc_bad_reply), 1));
    script("SaveDeviceToken result");
    EXPECT_EQ(token("127.0.0.1", peer_.token_port()), std::make_tuple(0, -1)) << "no text";
    // A host that cannot be used sends nothing, not even to the last token
    // server.
    const std::size_t sent = peer_.requests().size();
    // A null host, or one carrying CR LF, answers k_websvc_io_failed with 1, and no request is
    // logged.
    EXPECT_EQ(token(nullptr, peer_.token_port()),
              std::make_tuple(static_cast<int>(k_websvc_io_failed), 1));
    EXPECT_EQ(token("127.0.0.1\r\nX-Evil: 1", peer_.token_port()),
              std::make_tuple(static_cast<int>(k_websvc_io_failed), 1));
    EXPECT_EQ(peer_.requests().size(), sent);
}

TEST_F(RelayTest, VersionSessionTimeAndValueAddedService) {
    load(fixture(""));
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_version(d); }), answer(0, true));
    // Without a script the simulated platform reports "3.2.1".
    EXPECT_STREQ(ws_.server_version(), "3.2.1");
    // No result element keeps the version; an empty one clears it.
    script(
        R"(Version body <soap:Envelope><soap:Body><VersionResponse /></soap:Body></soap:Envelope>)");
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_version(d); }), answer(0, true));
    EXPECT_STREQ(ws_.server_version(), "3.2.1");
    // An empty result element clears the stored version to null.
    script("Version result");
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_version(d); }), answer(0, true));
    EXPECT_EQ(ws_.server_version(), nullptr);
    script("Version close");
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_server_version(d); }),
              answer(static_cast<int>(k_websvc_bad_reply), false));

    // Without a script the session has 1800 left. An empty result reads as 0.
    EXPECT_EQ(run_int([&](callback_m* d) { ws_.get_session_left_time(d); }),
              std::make_tuple(0, 1800));
    script("GetSessionLeftTime result");
    EXPECT_EQ(run_int([&](callback_m* d) { ws_.get_session_left_time(d); }), std::make_tuple(0, 0));

    // Never true, and the record stays zero.
    EXPECT_EQ(run([&](callback_m* d) { ws_.get_vas_user_info(d); }), answer(0, false));
    // The stored record is compared byte for byte with a value-initialised one.
    const _QVVASUserInfo zero{};
    EXPECT_EQ(std::memcmp(ws_.vas_user_info(), &zero, sizeof zero), 0);
}

// The captcha sign-in answers true, yet sign-out is refused with k_websvc_not_signed_in, so no
// session was recorded. With the same password but captcha "9", it answers (0, false).
TEST_F(RelayTest, CaptchaSignInChangesNoSessionState) {
    EXPECT_EQ(
        run([&](callback_m* d) { ws_.authenticate_with_captcha("demo", "secret", "1234", d); }),
        answer(0, true));
    // Not signed in: the sign-out is refused at once.
    EXPECT_EQ(run([&](callback_m* d) { ws_.logout(d); }),
              answer(static_cast<int>(k_websvc_not_signed_in), false));
    EXPECT_EQ(run([&](callback_m* d) { ws_.authenticate_with_captcha("demo", "secret", "9", d); }),
              answer(0, false));
}

}  // namespace
