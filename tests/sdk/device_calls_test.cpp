// Device sessions through the interface against the simulated camera and
// relay: LAN login, node logins over the direct path and through a relay
// redirect, device information, connect type, refusal and logout.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/net/name_lookup.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "support/hand_tree.h"
#include "tests/support/packed_value.h"

namespace {

using sdk_test::hand_tree;
using session_test::device_peer;

// The credentials the LAN peer is started with and the serial each login passes.
const char* const k_user = "admin";
const char* const k_password = "12345";
const char* const k_sn = "QV0123456789A";

using qv_test::val;

// Names the tests use for the camera: only the loopback address answers.
bool loopback_lookup(const char* host, char* text, std::size_t size) {
    const std::string h = host;
    if (h != "camera" && h != std::string(49, 'c')) return false;
    std::snprintf(text, size, "127.0.0.1");
    return true;
}

// Installs loopback_lookup for its lifetime and restores the lookup that net_set_lookup returned,
// so other tests keep their own resolver.
class lookup_scope {
public:
    lookup_scope() : previous_(net_set_lookup(&loopback_lookup)) {}
    ~lookup_scope() { net_set_lookup(previous_); }

private:
    net_lookup_fn previous_;
};

// Builds the device information reply: header fields, then one ChannelN element per channel. Each
// channel has video on, audio off at 16000 Hz with 2 channels, PTZ on, and the channel name cN.
// Example: channels 2 gives Channel0 and Channel1, named c0 and c1.
std::string devinfo_body(const std::string& name, int channels) {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><DevName>" + name +
                       "</DevName><DevType>NVR-32</DevType><SN>SIM0002</SN><TotalChannel>" +
                       std::to_string(channels) +
                       "</TotalChannel><AlarmInCount>4</AlarmInCount><AlarmOutCount>2"
                       "</AlarmOutCount><Sensor>1</Sensor>";
    for (int i = 0; i < channels; ++i) {
        const std::string n = std::to_string(i);
        body += "<Channel" + n + "><Video Support=\"1\" Name=\"v" + n +
                "\" /><Audio Support=\"0\" Type=\"2\" Sample=\"16000\" AudioChannel=\"2\" />"
                "<Talk Support=\"0\" /><Ptz Support=\"1\" /><Channel Name=\"c" +
                n + "\" /></Channel" + n + ">";
    }
    return body + "</Message>";
}

// SetUp records how many strands the shared service holds, and TearDown waits until the count
// falls back to that number. A session still running after its logout therefore fails the test.
class DeviceCalls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        strands_before_ = asio_svc_get()->strand_count();
    }
    // Every session the test made is gone once its logout's close has run.
    void TearDown() override {
        EXPECT_TRUE(test_support::wait_until([&] {
            return asio_svc_get()->strand_count() <= strands_before_;
        })) << "a session outlived its logout";
    }

    // Frees only the first channel_count records that the information call filled in; slots past
    // that count are left alone.
    static void free_channels(_DEVICE_INFO& info) {
        for (int i = 0; i < info.channel_count; ++i) EXPECT_EQ(sdk_free(info.channels[i]), SDK_OK);
    }

    int64_t strands_before_ = 0;
};

TEST_F(DeviceCalls, LanLoginInformationAndLogout) {
    device_peer peer({"--proto", "2", "--user", k_user, "--password", k_password});
    ASSERT_TRUE(peer.started()) << peer.error();
    sdk_device_handle device = nullptr;
    ASSERT_EQ(sdk_device_login_lan("127.0.0.1", peer.port(), k_sn, k_user, k_password,
                                   AUTH_TYPE_DEFAULT, &device),
              SDK_OK);
    ASSERT_NE(device, nullptr);
    unsigned type = 0;
    ASSERT_EQ(sdk_device_get_connect_type(device, &type), SDK_OK);
    EXPECT_EQ(type, 3u);  // the LAN login runs the relay exchange with the camera itself

    _DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    // Slot 2 is past the two channels the camera reports. The sentinel is only compared, never
    // dereferenced.
    auto* untouched = reinterpret_cast<_CHANNEL_CAPACITY*>(0x1);
    info.channels[2] = untouched;
    ASSERT_EQ(sdk_device_get_info(device, &info), SDK_OK);
    EXPECT_STREQ(info.name, "Sim Camera");
    EXPECT_STREQ(info.type, "IPC");
    EXPECT_STREQ(info.sn, "SIM0001");
    // The unary plus makes gtest print the field as a number whatever its integer type.
    EXPECT_EQ(+info.channel_count, 2);
    EXPECT_EQ(+info.alarm_in_count, 1);
    EXPECT_EQ(+info.alarm_out_count, 1);
    EXPECT_EQ(+info.sensor_count, 0);
    _CHANNEL_CAPACITY* const c0 = info.channels[0];
    ASSERT_NE(c0, nullptr);
    EXPECT_STREQ(c0->channel_name, "door");
    EXPECT_STREQ(c0->video_name, "front");
    EXPECT_TRUE(c0->video);
    EXPECT_TRUE(c0->audio);
    EXPECT_TRUE(c0->talk);
    EXPECT_FALSE(c0->ptz);
    EXPECT_EQ(+c0->audio_type, 1);
    EXPECT_EQ(+c0->audio_sample, 8000);
    EXPECT_EQ(+c0->audio_channels, 1);
    _CHANNEL_CAPACITY* const c1 = info.channels[1];
    ASSERT_NE(c1, nullptr);
    EXPECT_STREQ(c1->channel_name, "yard");
    EXPECT_EQ(val(info.channels[2]), untouched);  // the record is not cleared
    free_channels(info);

    // A second logout finds no object, and so do calls on the dead handle. The null checks come
    // first: the dead handle with a null out pointer still returns SDK_ERR_PARAM.
    EXPECT_EQ(sdk_device_logout(device), SDK_OK);
    EXPECT_EQ(sdk_device_logout(device), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_device_get_info(device, &info), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_device_get_connect_type(device, &type), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_device_logout(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_device_get_info(nullptr, &info), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_device_get_info(device, nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_device_get_connect_type(device, nullptr), SDK_ERR_PARAM);
}

// Both login paths against a camera that refuses every login. The handle is preset to 1 each time,
// so each failed call must set it back to null.
TEST_F(DeviceCalls, ARefusedLoginKeepsNothing) {
    device_peer peer({"--proto", "2", "--login", "refuse"});
    ASSERT_TRUE(peer.started()) << peer.error();
    hand_tree t;
    const std::string uri = "127.0.0.1:" + std::to_string(peer.port());
    void* cam = t.device(1, t.root(), {k_sn, "Cam", "guid", uri.c_str()}, true);
    const _DEVICE_CONNECT_PARAM direct{AUTH_TYPE_DEFAULT, 4, 1};
    sdk_device_handle device = reinterpret_cast<sdk_device_handle>(1);
    EXPECT_EQ(sdk_device_login_node(t.node(cam), &direct, &device), 0x00900103);
    EXPECT_EQ(device, nullptr);

    // The LAN login runs the relay exchange, whose refusal the connection
    // layer reports as a failed path.
    device = reinterpret_cast<sdk_device_handle>(1);
    EXPECT_EQ(sdk_device_login_lan("127.0.0.1", peer.port(), k_sn, "guest", "", AUTH_TYPE_DEFAULT,
                                   &device),
              0x00900105);
    EXPECT_EQ(device, nullptr);
    // Both attempts reached the camera: it logged two refusals.
    EXPECT_EQ(peer.count("login-refused "), 2);
}

// First row: an empty name leaves the preset "kept" in place and no channels are filled. Second
// row: 25 channels are cut to the 20 slots the record holds.
TEST_F(DeviceCalls, DeviceInformationEdges) {
    struct row {
        const char* what;
        std::string name;
        int channels;
        const char* expect_name;
        int expect_count;
    };
    for (const row& r : {row{"no channels, no name", "", 0, "kept", 0},
                         row{"more channels than the record holds", "Big", 25, "Big", 20}}) {
        SCOPED_TRACE(r.what);
        device_peer peer({"--proto", "2", "--devinfo-body", devinfo_body(r.name, r.channels)});
        ASSERT_TRUE(peer.started()) << peer.error();
        sdk_device_handle device = nullptr;
        ASSERT_EQ(sdk_device_login_lan("127.0.0.1", peer.port(), k_sn, "guest", "",
                                       AUTH_TYPE_DEFAULT, &device),
                  SDK_OK);
        _DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        // Preset so that an empty DevName shows as a name left unwritten.
        std::strcpy(info.name, "kept");
        ASSERT_EQ(sdk_device_get_info(device, &info), SDK_OK);
        EXPECT_STREQ(info.name, r.expect_name);
        EXPECT_STREQ(info.type, "NVR-32");
        EXPECT_EQ(+info.alarm_in_count, 4);
        EXPECT_EQ(+info.sensor_count, 1);
        ASSERT_EQ(+info.channel_count, r.expect_count);
        // Walks every slot of the record: each past the count must still be null from the memset,
        // and each within it must hold channel cN.
        for (int i = 0; i < k_device_info_channels; ++i) {
            if (i >= r.expect_count) {
                EXPECT_EQ(val(info.channels[i]), nullptr);
                continue;
            }
            _CHANNEL_CAPACITY* const c = info.channels[i];
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(std::string(c->channel_name), "c" + std::to_string(i));
            EXPECT_TRUE(c->video);
            EXPECT_FALSE(c->audio);
            EXPECT_TRUE(c->ptz);
            EXPECT_EQ(+c->audio_sample, 16000);
        }
        free_channels(info);
        EXPECT_EQ(sdk_device_logout(device), SDK_OK);
    }
}

// Three forms of the device's address: a plain address, a scheme with the name "camera", and a
// 49-character host. The two names resolve through loopback_lookup. The node carries the same
// token, key1, that the peer is started with.
TEST_F(DeviceCalls, NodeLoginOverTheDirectPath) {
    lookup_scope lookup;
    device_peer peer({"--proto", "1", "--token", "key1"});
    ASSERT_TRUE(peer.started()) << peer.error();
    const std::string port = std::to_string(peer.port());
    const std::string host49(49, 'c');
    hand_tree t;
    struct row {
        const char* what;
        std::string uri;
    };
    for (const row& r : {row{"plain", "127.0.0.1:" + port}, row{"scheme", "rtsp://camera:" + port},
                         row{"host of 49", host49 + ":" + port}}) {
        SCOPED_TRACE(r.what);
        // A static counter, so each row adds a device with a new id to the one tree.
        static int id = 1;
        void* cam =
            t.device(id++, t.root(), {k_sn, "Cam", "guid", r.uri.c_str(), nullptr, "key1"}, true);
        const _DEVICE_CONNECT_PARAM direct{AUTH_TYPE_DEFAULT, 4, 1};
        sdk_device_handle device = nullptr;
        ASSERT_EQ(sdk_device_login_node(t.node(cam), &direct, &device), SDK_OK);
        unsigned type = 0;
        ASSERT_EQ(sdk_device_get_connect_type(device, &type), SDK_OK);
        // Direct path logins report type 1, where the LAN and relay logins report 3.
        EXPECT_EQ(type, 1u);
        _DEVICE_INFO info{};
        ASSERT_EQ(sdk_device_get_info(device, &info), SDK_OK);  // protocol version 1
        EXPECT_STREQ(info.name, "Sim Camera");
        free_channels(info);
        EXPECT_EQ(sdk_device_logout(device), SDK_OK);
    }
    // The camera logged its digest check of the first login as ok.
    EXPECT_EQ(device_peer::field(peer.lines("login ").at(0), "digest"), "ok");
}

// The relay runs in redirect mode and points at the camera's port. The node's own address, port 1
// on loopback, has nothing behind it, so the login can only succeed through the relay.
TEST_F(DeviceCalls, NodeLoginThroughARelayRedirect) {
    device_peer camera({"--proto", "2"});
    ASSERT_TRUE(camera.started()) << camera.error();
    test_support::peer_process relay(
        test_support::peer_program("relay_peer"),
        {"--mode", "redirect", "--addr", "127.0.0.1", "--rport", std::to_string(camera.port())});
    ASSERT_TRUE(relay.started()) << relay.error();
    hand_tree t;
    // The camera's own address is not reachable; only the relay is allowed.
    void* cam = t.device(1, t.root(), {k_sn, "Cam", "guid", "127.0.0.1:1"}, false);
    // Only the relay address and port are given; the other transfer fields are null or zero.
    t.relay(cam, _NODE_TRANSFER_INFO{nullptr, 0, nullptr, 0, const_cast<char*>("127.0.0.1"),
                                     relay.port()});
    const _DEVICE_CONNECT_PARAM relay_only{AUTH_TYPE_DEFAULT, 4, 4};
    sdk_device_handle device = nullptr;
    ASSERT_EQ(sdk_device_login_node(t.node(cam), &relay_only, &device), SDK_OK);
    unsigned type = 0;
    ASSERT_EQ(sdk_device_get_connect_type(device, &type), SDK_OK);
    // The relay path reports type 3, as the LAN login does.
    EXPECT_EQ(type, 3u);
    _DEVICE_INFO info{};
    ASSERT_EQ(sdk_device_get_info(device, &info), SDK_OK);
    EXPECT_STREQ(info.sn, "SIM0001");
    free_channels(info);
    EXPECT_EQ(sdk_device_logout(device), SDK_OK);
    // The camera saw the guest login the relay passed it on to.
    ASSERT_EQ(camera.lines("login ").size(), 1u);
}

}  // namespace
