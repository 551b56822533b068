// What the device logins ask of the connection layer: the login and
// connection records a LAN login and a node login fill, and the arguments
// and node records they refuse before any session exists.

#include <gtest/gtest.h>

#include <string>

#include "connect/connect_types.h"
#include "sdk/sdk.h"
#include "support/hand_tree.h"
#include "support/scripted_sessions.h"

namespace {

using sdk_test::device_fields;
using sdk_test::hand_tree;
using sdk_test::recorded_login;
using sdk_test::scripted_sessions;

// What the scripted connection layer answers every login with.
constexpr int k_answer = k_err_connect_timeout;
constexpr int k_answer_masked = k_err_connect_timeout & SDK_ERR_MASK;

const std::string k_host49(49, 'h');
const std::string k_host50(50, 'h');

// Formats slot i of the recorded connection as "host:port". An empty host gives ":port" when the
// port is nonzero and "-" when it is 0, so "-" means nothing was written to the slot. For example,
// host "nat1" with port 3478 gives "nat1:3478".
std::string endpoint(const recorded_login& l, int i) {
    const connect_endpoint_t& e = l.connection.endpoints[i];
    if (!e.host[0]) return e.port ? ":" + std::to_string(e.port) : "-";
    return std::string(e.host) + ":" + std::to_string(e.port);
}

// SetUp runs sdk_init before each test. sessions answers every login with k_answer and records the
// login and connection records it was handed, so a test can inspect what the SDK built without any
// device on the other end.
class DeviceLoginRecords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sdk_init(), SDK_OK); }

    // One node login; the record it started, if any.
    int login_node(void* node, int policy, int mask, recorded_login* out = nullptr,
                   const char* url = nullptr, const char* account = nullptr) {
        // The count taken before the call lets only a record added by this call be copied into
        // out. A login refused before any session exists adds no record and leaves out as it was.
        const int before = static_cast<int>(sessions.logins().size());
        // Seeded with a non-null value so that the check below proves the call cleared the handle,
        // not merely that it stayed null.
        sdk_device_handle device = reinterpret_cast<sdk_device_handle>(1);
        const int code = sdk_device_login_node_ex(t.node(node), &device, AUTH_TYPE_DEFAULT, policy,
                                                  mask, url, account);
        EXPECT_EQ(device, nullptr);  // the scripted layer never lets one in
        const auto logins = sessions.logins();
        if (out && static_cast<int>(logins.size()) > before) *out = logins.back();
        return code;
    }

    scripted_sessions sessions{k_answer};
    hand_tree t;
};

TEST_F(DeviceLoginRecords, ANodeLoginFillsEverySlotItCan) {
    void* cam = t.device(
        1, t.root(), {"SN0001", "Cam", "guid-1", "http://10.0.0.5:8000", "192.168.1.10:80", "key1"},
        true);
    // The second NAT port 70000 is above 65535, the largest 16-bit value, which is the case the
    // slot 3 check below covers.
    t.relay(cam, _NODE_TRANSFER_INFO{const_cast<char*>("nat1"), 3478, const_cast<char*>("nat2"),
                                     70000, const_cast<char*>("relay"), 9000});
    recorded_login l;
    ASSERT_EQ(login_node(cam, QV_CONNECT_POLICY_TREE, k_path_direct | k_path_nat, &l),
              k_answer_masked);
    EXPECT_EQ(endpoint(l, 0), "10.0.0.5:8000");
    EXPECT_EQ(endpoint(l, 1), "192.168.1.10:80");
    EXPECT_EQ(endpoint(l, 2), "nat1:3478");
    EXPECT_EQ(endpoint(l, 3), "-");  // a port no 16 bits can hold leaves its slot empty
    EXPECT_EQ(endpoint(l, 4), "relay:9000");
    EXPECT_STREQ(l.connection.sn, "SN0001");
    EXPECT_EQ(l.connection.policy, QV_CONNECT_POLICY_TREE);
    EXPECT_EQ(l.connection.kind, k_device_kind_race);
    EXPECT_EQ(l.connection.path_mask, k_path_direct | k_path_nat);
    // The node's login key is the token.
    EXPECT_STREQ(l.auth.token, "key1");
    // With a key present the user stays empty; web_url is empty because this call passes no
    // statistics URL or account.
    EXPECT_STREQ(l.auth.user, "");
    EXPECT_STREQ(l.auth.sn, "SN0001");
    EXPECT_STREQ(l.auth.web_url, "");
}

// This device has an empty Ethernet address and no login key, so the login falls back to the guest
// user with no password or token.
TEST_F(DeviceLoginRecords, WithoutAKeyTheLoginIsGuest) {
    void* cam = t.device(2, t.root(), {"SN0002", "Cam", "g", "10.0.0.6:80", ""}, true);
    recorded_login l;
    ASSERT_EQ(login_node(cam, QV_CONNECT_POLICY_TREE, 0, &l, "http://stats", "demo"),
              k_answer_masked);
    EXPECT_STREQ(l.auth.user, "guest");
    EXPECT_STREQ(l.auth.password, "");
    EXPECT_STREQ(l.auth.token, "");
    EXPECT_EQ(l.connection.path_mask, k_path_all);  // 0 allows every path
    EXPECT_EQ(endpoint(l, 0), "10.0.0.6:80");
    EXPECT_EQ(endpoint(l, 1), "-");  // an empty Ethernet address is no address
    EXPECT_STREQ(l.auth.web_url, "http://stats");
    EXPECT_STREQ(l.auth.user_name, "demo");

    // The statistics texts travel only as a pair.
    ASSERT_EQ(login_node(cam, QV_CONNECT_POLICY_TREE, k_path_relay, &l, "http://stats", nullptr),
              k_answer_masked);
    EXPECT_STREQ(l.auth.web_url, "");
    // Unlike the web URL, the mask passed alongside is still taken as given.
    EXPECT_EQ(l.connection.path_mask, k_path_relay);

    // The older entry point takes auth type, policy and path mask (here 7) in one struct and
    // returns the same scripted code. A null struct is refused as an argument error.
    _DEVICE_CONNECT_PARAM param{AUTH_TYPE_DEFAULT, QV_CONNECT_POLICY_TREE, 7};
    sdk_device_handle device = nullptr;
    EXPECT_EQ(sdk_device_login_node(t.node(cam), &param, &device), k_answer_masked);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(sdk_device_login_node(t.node(cam), nullptr, &device), SDK_ERR_PARAM);
}

// Each row is a node, or a node field one past what the records hold, that must be refused with
// SDK_ERR_PARAM. The made() check afterwards shows none of them reached session creation.
TEST_F(DeviceLoginRecords, NodesThatCannotBeLoggedInAreRefused) {
    void* shop = t.group(5, t.root(), "Shop");
    void* nvr = t.device(3, shop, {"SN0003", "NVR", "g", "10.0.0.7:80"}, true, 2);
    sdk_node_handle channel = nullptr;
    // The NVR's first child serves as the channel row, a node type that is not a device.
    ASSERT_EQ(sdk_node_get_child_at(t.node(nvr), 0, &channel), SDK_OK);
    const std::string long_uri = k_host50 + ":80";
    // 14 and 33 are one past the 13-character serial and the 32-character key accepted by the
    // widest device further down.
    const std::string long_sn(14, 's');
    const std::string long_key(33, 'k');
    struct row {
        const char* what;
        void* node;
    };
    const row rows[] = {
        {"group", shop},
        {"channel", channel},
        {"no uri", t.device(10, shop, {"S10", "a", "g"}, true)},
        {"uri without a colon", t.device(11, shop, {"S11", "a", "g", "camera"}, true)},
        {"uri with a bad port", t.device(12, shop, {"S12", "a", "g", "camera:0"}, true)},
        {"ethernet uri without a colon",
         t.device(13, shop, {"S13", "a", "g", "camera:80", "lan"}, true)},
        {"host of 50", t.device(14, shop, {"S14", "a", "g", long_uri.c_str()}, true)},
        {"sn of 14", t.device(15, shop, {long_sn.c_str(), "a", "g", "camera:80"}, true)},
        {"key of 33",
         t.device(16, shop, {"S16", "a", "g", "camera:80", nullptr, long_key.c_str()}, true)},
    };
    // The over-long relay host is set with t.relay after the device exists, so this node is
    // checked outside the table.
    void* long_relay = t.device(17, shop, {"S17", "a", "g", "camera:80"}, true);
    t.relay(long_relay,
            _NODE_TRANSFER_INFO{nullptr, 0, nullptr, 0, const_cast<char*>(k_host50.c_str()), 9000});
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(login_node(r.node, QV_CONNECT_POLICY_TREE, 7), SDK_ERR_PARAM);
    }
    EXPECT_EQ(login_node(long_relay, QV_CONNECT_POLICY_TREE, 7), SDK_ERR_PARAM);
    EXPECT_EQ(sessions.made(), 0);  // refused before any session existed

    // The longest texts the records hold go ahead.
    const std::string uri49 = "x://" + k_host49 + ":80";
    const std::string sn13(13, 's');
    const std::string key32(32, 'k');
    void* widest =
        t.device(18, shop, {sn13.c_str(), "a", "g", uri49.c_str(), nullptr, key32.c_str()}, true);
    recorded_login l;
    EXPECT_EQ(login_node(widest, QV_CONNECT_POLICY_TREE, 7, &l), k_answer_masked);
    EXPECT_EQ(endpoint(l, 0), k_host49 + ":80");
    EXPECT_STREQ(l.auth.token, key32.c_str());

    sdk_device_handle device = nullptr;
    // A null node and a null out-handle pointer are both argument errors.
    EXPECT_EQ(sdk_device_login_node_ex(nullptr, &device, AUTH_TYPE_DEFAULT, 4, 7, nullptr, nullptr),
              SDK_ERR_PARAM);
    EXPECT_EQ(sdk_device_login_node_ex(t.node(widest), nullptr, AUTH_TYPE_DEFAULT, 4, 7, nullptr,
                                       nullptr),
              SDK_ERR_PARAM);
}

// A LAN login writes only slot 4 with the given host and port, sets the LAN policy and restricts
// the mask to the relay path. The user, password and serial are copied into the auth record.
TEST_F(DeviceLoginRecords, ALanLoginGoesToTheRelaySlotOnly) {
    sdk_device_handle device = nullptr;
    EXPECT_EQ(sdk_device_login_lan("127.0.0.1", 8000, "SN0001", "admin", "12345", AUTH_TYPE_DEFAULT,
                                   &device),
              k_answer_masked);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(sessions.logins().size(), 1u);
    recorded_login l = sessions.logins().back();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(endpoint(l, i), "-");
    EXPECT_EQ(endpoint(l, 4), "127.0.0.1:8000");
    EXPECT_EQ(l.connection.policy, QV_CONNECT_POLICY_LAN);
    EXPECT_EQ(l.connection.kind, k_device_kind_race);
    EXPECT_EQ(l.connection.path_mask, k_path_relay);
    EXPECT_STREQ(l.auth.user, "admin");
    EXPECT_STREQ(l.auth.password, "12345");
    EXPECT_STREQ(l.auth.sn, "SN0001");

    // Without a user the password is the token.
    EXPECT_EQ(sdk_device_login_lan("127.0.0.1", 8000, "SN0001", nullptr, "tok", AUTH_TYPE_DEFAULT,
                                   &device),
              k_answer_masked);
    l = sessions.logins().back();
    EXPECT_STREQ(l.auth.token, "tok");
    EXPECT_STREQ(l.auth.user, "");
}

// Each text is tried at its longest accepted length and one past it: host 49/50, sn 13/14, user
// 255/256, password 49/50. A null host, a null sn, or neither user nor password, are refused too.
TEST_F(DeviceLoginRecords, LanLoginArguments) {
    const std::string sn13(13, 's'), sn14(14, 's');
    const std::string user255(255, 'u'), user256(256, 'u');
    const std::string pass49(49, 'p'), pass50(50, 'p');
    const std::string token33(33, 't');
    struct row {
        const char* what;
        const char* host;
        const char* sn;
        const char* user;
        const char* password;
        int code;
    };
    const row rows[] = {
        {"host of 49", k_host49.c_str(), "SN", "admin", "1", k_answer_masked},
        {"host of 50", k_host50.c_str(), "SN", "admin", "1", SDK_ERR_PARAM},
        {"no host", nullptr, "SN", "admin", "1", SDK_ERR_PARAM},
        {"sn of 13", "127.0.0.1", sn13.c_str(), "admin", "1", k_answer_masked},
        {"sn of 14", "127.0.0.1", sn14.c_str(), "admin", "1", SDK_ERR_PARAM},
        {"no sn", "127.0.0.1", nullptr, "admin", "1", SDK_ERR_PARAM},
        {"neither user nor password", "127.0.0.1", "SN", nullptr, nullptr, SDK_ERR_PARAM},
        {"user without password", "127.0.0.1", "SN", "guest", nullptr, k_answer_masked},
        {"guest with an empty password", "127.0.0.1", "SN", "guest", "", k_answer_masked},
        {"user of 255", "127.0.0.1", "SN", user255.c_str(), "1", k_answer_masked},
        {"user of 256", "127.0.0.1", "SN", user256.c_str(), "1", SDK_ERR_PARAM},
        {"password of 49", "127.0.0.1", "SN", "admin", pass49.c_str(), k_answer_masked},
        {"password of 50", "127.0.0.1", "SN", "admin", pass50.c_str(), SDK_ERR_PARAM},
        // The session keeps tokens of up to 32 characters: its refusal is the
        // caller's argument error.
        {"token of 33", "127.0.0.1", "SN", nullptr, token33.c_str(), SDK_ERR_PARAM},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Seeded non-null: every row, accepted or refused, must leave the handle null, because the
        // scripted layer never opens a session.
        sdk_device_handle device = reinterpret_cast<sdk_device_handle>(1);
        EXPECT_EQ(sdk_device_login_lan(r.host, 8000, r.sn, r.user, r.password, AUTH_TYPE_DEFAULT,
                                       &device),
                  r.code);
        EXPECT_EQ(device, nullptr);
    }
    // A null out-handle pointer is refused even when every other argument is valid.
    EXPECT_EQ(
        sdk_device_login_lan("127.0.0.1", 8000, "SN", "admin", "1", AUTH_TYPE_DEFAULT, nullptr),
        SDK_ERR_PARAM);
}

}  // namespace
