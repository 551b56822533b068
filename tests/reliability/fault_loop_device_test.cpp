// Every I/O step of the device side failed in turn: the login exchange on the
// direct path, the login on the local network, the relay leg and the
// redirected leg of a relay login, a heartbeat cycle, the device-information
// round trip (on a live connection, and on one the camera dropped so that
// the request logs in again first) and a remote playback. Each runs with a
// refused connection, a reset, a peer that closes, and one-byte reads at
// step 0, 1, 2, ... until the fault no longer fires.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "connect/connect_timeouts.h"
#include "reliability/support/fault_device_ops.h"

namespace {

using namespace fault_test;

// Generous bounds for a faulty run; no run of these tests waits for them.
constexpr connect_timeouts_t k_timeouts{5000, 5000, 5000, 10000};
// A heartbeat of the session's own would be a step of whatever operation
// runs, so none comes during a test; a silent command fails after 5 s, a
// failed login is retried after 50 ms.
constexpr session_timing_t k_timing{100, 5, 3'600'000, 60, 50, nullptr};

// Replies reach the client in pieces of this many bytes, each a step: small
// enough to part a 12- or 16-byte header from its body for the logins and
// the heartbeat, large enough to keep the loops over kilobyte replies short.
constexpr std::size_t k_login_piece = 8;
constexpr std::size_t k_reply_piece = 64;
constexpr std::size_t k_media_piece = 256;

enum class device_op {
    direct_login,
    lan_login,
    relay_leg,
    redirected_leg,
    heartbeat,
    device_info,
    device_info_after_drop,
    playback,
};

const char* op_name(device_op op) {
    switch (op) {
        case device_op::direct_login:
            return "DirectLogin";
        case device_op::lan_login:
            return "LanLogin";
        case device_op::relay_leg:
            return "RelayLeg";
        case device_op::redirected_leg:
            return "RedirectedLeg";
        case device_op::heartbeat:
            return "Heartbeat";
        case device_op::device_info:
            return "DeviceInfo";
        case device_op::device_info_after_drop:
            return "DeviceInfoAfterDrop";
        case device_op::playback:
            return "Playback";
    }
    return "?";
}

class DeviceFaultLoop : public ::testing::TestWithParam<std::tuple<device_op, fault_kind>> {
protected:
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        connect_set_timeouts(k_timeouts);
        session_set_timing(k_timing);
    }
    void TearDown() override {
        session_set_timing(k_session_default_timing);
        connect_set_timeouts(k_connect_default_timeouts);
    }

    // Runs the loop for an operation made on a LAN camera.
    template <class Op, class... Args>
    void on_lan_camera(fault_kind kind, std::size_t piece, const std::set<int>& codes,
                       Args... args) {
        lan_camera env(piece);
        std::string why;
        ASSERT_TRUE(env.started(&why)) << why;
        run_fault_loop(std::make_shared<Op>(env, args...), env.proxy, kind, codes);
    }
    // Runs a node login through the paths of mask with faults on one proxy.
    void on_tree_camera(fault_kind kind, int mask, fault_proxy tree_camera::*faulty) {
        tree_camera env(k_login_piece);
        std::string why;
        ASSERT_TRUE(env.start(&why)) << why;
        run_fault_loop(std::make_shared<node_login_op>(env, mask), env.*faulty, kind,
                       {login_failed_code()});
    }
};

TEST_P(DeviceFaultLoop, EveryStepFailsWithItsCodeOrSucceeds) {
    const auto [op, kind] = GetParam();
    std::set<int> dropped_then_login = link_lost_codes();
    dropped_then_login.insert(login_failed_code());
    switch (op) {
        case device_op::direct_login:
            return on_tree_camera(kind, k_path_direct, &tree_camera::direct);
        case device_op::relay_leg:
            return on_tree_camera(kind, k_path_relay, &tree_camera::relay_proxy);
        case device_op::redirected_leg:
            return on_tree_camera(kind, k_path_relay, &tree_camera::redirected);
        case device_op::lan_login:
            return on_lan_camera<lan_login_op>(kind, k_login_piece, {login_failed_code()});
        case device_op::heartbeat: {
            plain_camera env(k_login_piece);
            std::string why;
            ASSERT_TRUE(env.started(&why)) << why;
            return run_fault_loop(std::make_shared<heartbeat_op>(env), env.proxy, kind,
                                  link_lost_codes());
        }
        case device_op::device_info:
            return on_lan_camera<device_info_op>(kind, k_reply_piece, link_lost_codes(), false);
        case device_op::device_info_after_drop:
            return on_lan_camera<device_info_op>(kind, k_reply_piece, dropped_then_login, true);
        case device_op::playback:
            return on_lan_camera<playback_op>(kind, k_media_piece, link_lost_codes());
    }
}

std::string device_loop_name(const ::testing::TestParamInfo<DeviceFaultLoop::ParamType>& info) {
    return fault_test_name(op_name(std::get<0>(info.param)), std::get<1>(info.param));
}

// Operations that open connections meet every fault; those on the logged-in
// connection meet the faults of its byte stream.
INSTANTIATE_TEST_SUITE_P(
    fault_loop_device, DeviceFaultLoop,
    ::testing::Combine(::testing::Values(device_op::direct_login, device_op::lan_login,
                                         device_op::relay_leg, device_op::redirected_leg,
                                         device_op::device_info_after_drop),
                       all_fault_kinds()),
    device_loop_name);
INSTANTIATE_TEST_SUITE_P(fault_loop_device_kept, DeviceFaultLoop,
                         ::testing::Combine(::testing::Values(device_op::heartbeat,
                                                              device_op::device_info,
                                                              device_op::playback),
                                            stream_fault_kinds()),
                         device_loop_name);

}  // namespace
