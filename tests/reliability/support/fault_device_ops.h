#pragma once
// The device-side operations of the fault loops, each on its own simulated
// camera behind a fault proxy: logins (direct path through the tree, on the
// local network, and both legs of a relay redirect), a heartbeat cycle of a
// protocol port, the device-information round trip and a remote playback.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bas/errors.h"
#include "connect/connect_info.h"
#include "connect/connect_types.h"
#include "device_proxy/session_errors.h"
#include "net/pu_proxy.h"
#include "net/session_timing.h"
#include "net/support/device_peer.h"
#include "net/support/port_fixture.h"
#include "reliability/support/fault_loop.h"
#include "reliability/support/fault_proxy.h"
#include "reliability/support/fault_run_scope.h"
#include "sdk/sdk.h"
#include "sdk/sdk_codes.h"
#include "sdk/support/device_streams.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"
#include "support/peer_process.h"

namespace fault_test {

inline const char* const k_camera_sn = "QV0123456789A";
// The camera's login key: the tree node carries it, a LAN login sends it as
// the token.
inline const char* const k_camera_key = "key1";
inline const char* const k_recording = "a.qvv";
inline constexpr int k_recording_seconds = 60;
inline constexpr int k_recording_frames = 3;

// A camera that checks the key, speaks version 2 and keeps one short
// recording.
inline std::vector<std::string> camera_args() {
    const std::string recording = std::string(k_recording) + ":" +
                                  std::to_string(k_recording_seconds) + ":" +
                                  std::to_string(k_recording_frames);
    return {"--proto", "2", "--token", k_camera_key, "--recording", recording};
}

// What the call interface answers when a login found no way in.
inline int login_failed_code() {
    return sdk_masked(k_err_connect_failed);
}

// What a command on a connection that broke under it gets: the session's
// code for the socket's error (the peer's end of stream, a reset, or a write
// into a reset connection).
inline std::set<int> link_lost_codes() {
    return {sdk_masked(static_cast<int>(session_port_error_code(k_err_eof))),
            sdk_masked(static_cast<int>(session_port_error_code(ECONNRESET))),
            sdk_masked(static_cast<int>(session_port_error_code(EPIPE)))};
}

// A logged-in device, logged out when it goes.
class device_login {
public:
    ~device_login() { logout(); }
    void logout() {
        if (handle) sdk_device_logout(handle);
        handle = nullptr;
    }
    sdk_device_handle handle = nullptr;
};

// Once a run is over on the client's side: the camera and the proxies have
// ended every connection they took, so no thread of the camera still acts
// on one of them (and none of them is the camera's newest any more).
inline bool peers_quiet(const session_test::device_peer& camera,
                        std::initializer_list<const fault_proxy*> proxies) {
    return test_support::wait_until([&] {
        if (camera.count("accept ") != camera.count("eof ")) return false;
        for (const fault_proxy* p : proxies)
            if (p->count("accept ") != p->count("end ")) return false;
        return true;
    });
}

// The session's path of a successful login, as a run's result.
inline std::string connect_type_of(sdk_device_handle h) {
    unsigned type = 0;
    sdk_device_get_connect_type(h, &type);
    return "path " + std::to_string(type);
}

// A login as an operation of a fault loop: login fills the device login and
// answers its code; the run ends with the logout, after which nothing of
// the login is left and quiet (the peers' end of every connection) holds.
class login_op : public fault_operation {
public:
    login_op(std::function<int(device_login&)> login, std::function<bool()> quiet)
        : login_(std::move(login)), quiet_(std::move(quiet)) {}
    bool prepare() override {
        scope_.begin();
        return true;
    }
    outcome run() override {
        const int code = login_(device_);
        return {code, code == 0 ? connect_type_of(device_.handle) : ""};
    }
    bool finish() override {
        device_.logout();
        return scope_.settled() && quiet_();
    }

private:
    const std::function<int(device_login&)> login_;
    const std::function<bool()> quiet_;
    run_scope scope_;
    device_login device_;
};

// A camera and the proxy in front of it, for logins on the local network;
// piece as the proxy takes it.
class lan_camera {
public:
    explicit lan_camera(std::size_t piece) : camera(camera_args()), proxy(camera.port(), piece) {}
    bool started(std::string* why) const {
        if (!camera.started()) return *why = "camera: " + camera.error(), false;
        if (!proxy.started()) return *why = "proxy: " + proxy.error(), false;
        return true;
    }
    int login(device_login& into) const {
        return sdk_device_login_lan("127.0.0.1", proxy.port(), k_camera_sn, nullptr, k_camera_key,
                                    AUTH_TYPE_DEFAULT, &into.handle);
    }
    bool quiet() const { return peers_quiet(camera, {&proxy}); }
    // A login that set-up makes: true once the camera, too, takes the new
    // connection as its newest, which its standard-input lines act on.
    bool prepared_login(device_login& into) const {
        const int before = camera.count("login-accepted ");
        return login(into) == 0 && camera.wait_count("login-accepted ", before + 1);
    }

    session_test::device_peer camera;
    fault_proxy proxy;
};

// The login on the local network: the connection to the camera and its login
// exchange.
class lan_login_op : public login_op {
public:
    explicit lan_login_op(lan_camera& env)
        : login_op([&env](device_login& into) { return env.login(into); },
                   [&env] { return env.quiet(); }) {}
};

// One camera reached through the platform's tree: by its own address
// (direct proxy) and through a relay (relay proxy) that redirects to the
// camera (redirected proxy). Every proxy cuts its replies into pieces.
class tree_camera {
public:
    explicit tree_camera(std::size_t piece)
        : camera(camera_args()),
          direct(camera.port(), piece),
          redirected(camera.port(), piece),
          relay(test_support::peer_program("relay_peer"),
                {"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                 std::to_string(redirected.port())}),
          relay_proxy(relay.port(), piece) {}
    ~tree_camera() {
        if (tree_) sdk_tree_release(tree_);
        if (server_) sdk_server_logout(server_);
    }

    // Signs in to the platform (without faults) and finds the camera's node.
    bool start(std::string* why) {
        for (const fault_proxy* p : {&direct, &redirected, &relay_proxy})
            if (!p->started()) return *why = "proxy: " + p->error(), false;
        if (!camera.started()) return *why = "camera: " + camera.error(), false;
        if (!relay.started()) return *why = "relay: " + relay.error(), false;
        if (!platform.started()) return *why = "platform: " + platform.error(), false;
        const std::string answer = platform.control("fixture " + fixture());
        if (answer != "ok") return *why = "fixture: " + answer, false;
        sdk_test::login_param login(platform.port());
        if (sdk_server_login(&login.p, &server_, nullptr, 0) != SDK_OK)
            return *why = "platform sign-in", false;
        if (sdk_server_get_group_list(server_) != SDK_OK ||
            sdk_server_get_transfer_info(server_) != SDK_OK || sdk_tree_get(server_, &tree_) != 0 ||
            sdk_tree_find_by_sn(tree_, k_camera_sn, &node) != 0 || !node)
            return *why = "the camera's node", false;
        return true;
    }
    bool quiet() const { return peers_quiet(camera, {&direct, &redirected, &relay_proxy}); }
    int login(int path_mask, device_login& into) const {
        const _DEVICE_CONNECT_PARAM p{AUTH_TYPE_DEFAULT, QV_CONNECT_POLICY_TREE, path_mask};
        return sdk_device_login_node(node, &p, &into.handle);
    }

    session_test::device_peer camera;
    fault_proxy direct;
    fault_proxy redirected;
    test_support::peer_process relay;
    fault_proxy relay_proxy;
    websvc_test::platform platform;
    sdk_node_handle node = nullptr;

private:
    std::string fixture() const {
        const std::string device =
            R"({"ID": 1, "GuId": "guid-1", "SN": ")" + std::string(k_camera_sn) +
            R"(", "Name": "Door", "URI": "127.0.0.1:)" + std::to_string(direct.port()) +
            R"(", "EthernetURI": "", "LastUpdate": "2015-08-20T10:11:00", "MediaType": 1,)"
            R"( "Channel": "1:Door", "LoginKey": ")" +
            k_camera_key + R"(", "PowerValue": "255"})";
        std::string f = sdk_test::account_json(sdk_test::group_json(5, 0, "Shop", "1"), device);
        const std::string none = R"("transfer_services": [], "transfer_configs": [])";
        const std::string services =
            R"("transfer_services": [{"ServiceName": "Local", "RelayServerIP": "127.0.0.1",)"
            R"( "RelayServerPort": )" +
            std::to_string(relay_proxy.port()) +
            R"(, "TransferServiceID": "S1"}], "transfer_configs": [{"DeviceID": 1,)"
            R"( "DeviceSN": ")" +
            k_camera_sn + R"(", "UseTransferService": 1, "ServiceID": "S1"}])";
        f.replace(f.find(none), none.size(), services);
        return f;
    }

    sdk_server_handle server_ = nullptr;
    sdk_tree_handle tree_ = nullptr;
};

// A login of the tree's node through the paths of mask.
class node_login_op : public login_op {
public:
    node_login_op(tree_camera& env, int path_mask)
        : login_op([&env, path_mask](device_login& into) { return env.login(path_mask, into); },
                   [&env] { return env.quiet(); }) {}
};

// Replaces the session timing for a scope and puts back what was in force.
class timing_swap {
public:
    explicit timing_swap(const session_timing_t& t) : old_(session_timing()) {
        session_set_timing(t);
    }
    ~timing_swap() { session_set_timing(old_); }
    timing_swap(const timing_swap&) = delete;
    timing_swap& operator=(const timing_swap&) = delete;

private:
    session_timing_t old_;
};

// A camera without the login exchange and its proxy, for a bare protocol port.
class plain_camera {
public:
    explicit plain_camera(std::size_t piece)
        : camera({"--login", "none", "--proto", "2"}), proxy(camera.port(), piece) {}
    bool quiet() const { return peers_quiet(camera, {&proxy}); }
    bool started(std::string* why) const {
        if (!camera.started()) return *why = "camera: " + camera.error(), false;
        if (!proxy.started()) return *why = "proxy: " + proxy.error(), false;
        return true;
    }

    session_test::device_peer camera;
    fault_proxy proxy;
};

// Two heartbeat cycles of a version-2 port, each ticked by the test after it
// has moved the session clock on: the heartbeat out, its reply back, the
// liveness stamp renewed. A broken link surfaces as the port's error event,
// which the session turns into its code for the socket's error.
class heartbeat_op : public fault_operation {
public:
    using port_t = pu_proxy_tt<qv_v2_protocol>;

    explicit heartbeat_op(plain_camera& env) : env_(env) {}

    bool prepare() override {
        scope_.begin();
        timing_ = std::make_unique<timing_swap>(ticked_timing());
        port_ = std::make_unique<session_test::port_fixture<port_t>>();
        // The connect returns before the proxy has taken the connection;
        // taken later, it would count as a step of the run.
        const int before = env_.proxy.newest();
        return port_->bind(env_.proxy.port()) &&
               test_support::wait_until([&] { return env_.proxy.newest() > before; });
    }
    outcome run() override {
        for (int cycle = 0; cycle < k_cycles; ++cycle) {
            const uint32_t now = session_test::g_now.fetch_add(k_step_s) + k_step_s;
            port_t* port = port_->port;
            if (!session_test::run_on(port_->strand, [port] { port->iheartbeat(); }))
                return {-1, "the tick did not run"};
            if (!test_support::wait_until(
                    [&] { return port->last_alive() == now || port_->errors.size() > 0; }))
                return {-1, "neither an answer nor an error"};
            if (port_->errors.size() > 0)
                return {sdk_masked(static_cast<int>(
                            session_port_error_code(port_->errors.values().front()))),
                        ""};
        }
        return {0, "alive"};
    }
    bool finish() override {
        port_.reset();
        timing_.reset();
        return scope_.settled() && env_.quiet();
    }

private:
    static constexpr int k_cycles = 2;
    // Well inside the liveness limit: only a lost reply can end the link.
    static constexpr uint32_t k_step_s = 30;

    // No tick of the port's own timer comes during a run: the test ticks.
    static session_timing_t ticked_timing() {
        session_timing_t t = session_timing();
        t.heartbeat_interval_ms = 3'600'000;
        t.clock_s = &session_test::test_clock;
        return t;
    }

    plain_camera& env_;
    run_scope scope_;
    std::unique_ptr<timing_swap> timing_;
    std::unique_ptr<session_test::port_fixture<port_t>> port_;
};

// The device information round trip on a LAN session. With drop_first the
// camera has closed the session's connection before the run, so the request
// must first log in again.
class device_info_op : public fault_operation {
public:
    device_info_op(lan_camera& env, bool drop_first) : env_(env), drop_first_(drop_first) {}

    bool prepare() override {
        scope_.begin();
        if (!env_.prepared_login(login_)) return false;
        if (!drop_first_) return true;
        // The session's port has seen the end and closed its socket once the
        // proxy has closed both sides.
        const int conn = env_.proxy.newest();
        return env_.camera.send_line("close") && env_.proxy.wait_end(conn);
    }
    outcome run() override {
        _DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        const int code = sdk_device_get_info(login_.handle, &info);
        if (code != 0) return {code, ""};
        std::string r = std::string(info.name) + "|" + info.type + "|" +
                        std::string(info.sn, strnlen(info.sn, sizeof info.sn)) + "|" +
                        std::to_string(info.channel_count);
        for (int i = 0; i < k_device_info_channels; ++i) {
            if (!info.channels[i]) continue;
            r += std::string("|") + info.channels[i]->channel_name;
            sdk_free(info.channels[i]);
        }
        return {0, r};
    }
    bool finish() override {
        login_.logout();
        return scope_.settled() && env_.quiet();
    }

private:
    lan_camera& env_;
    bool drop_first_;
    run_scope scope_;
    device_login login_;
};

// A remote playback on a LAN session: the open, then every frame of the
// recording and its end, or the failure record.
class playback_op : public fault_operation {
public:
    explicit playback_op(lan_camera& env) : env_(env) {}

    bool prepare() override {
        scope_.begin();
        frames_ = std::make_unique<sdk_test::frame_receiver>();
        return env_.prepared_login(login_);
    }
    outcome run() override {
        _PLAYBACK_PARAM p;
        std::memset(&p, 0, sizeof p);
        std::strcpy(p.file_name, k_recording);
        p.play_mode = 1;
        p.callback = &sdk_test::frame_receiver::playback;
        p.user = frames_.get();
        _PLAYBACK_RES res;
        std::memset(&res, 0, sizeof res);
        const int code = sdk_playback_open(login_.handle, &p, &res, &stream_);
        if (code != 0) return {code, ""};
        // Every frame the recording has: its end follows the last.
        if (!env_.camera.send_line("playback " + std::to_string(k_recording_frames)))
            return {-1, "the camera is gone"};
        if (!test_support::wait_until([&] { return ended(); }))
            return {-1, "neither the end nor a failure"};
        std::string r = std::to_string(res.width) + "x" + std::to_string(res.height) + " " +
                        std::to_string(res.continuous_time) + "s";
        for (const sdk_test::seen_call& c : frames_->calls()) {
            if (c.null_frame) return {sdk_masked(static_cast<int>(c.error)), ""};
            // The media head carries the camera's clock; the media after it
            // must arrive unchanged.
            const _FRAME_INFO head = c.record.head;
            r += " " + std::to_string(c.record.length) + ":" + std::to_string(head.source) + ":" +
                 std::to_string(head.frame_type) + ":" +
                 std::to_string(std::hash<std::string>()(
                     c.bytes.size() > sizeof head ? c.bytes.substr(sizeof head) : std::string()));
        }
        return {0, r};
    }
    bool finish() override {
        if (stream_) sdk_playback_close(stream_);
        stream_ = nullptr;
        login_.logout();
        // A playback that lost its connection keeps waiting for frames, so
        // the session logs in again for it until the logout.
        const bool settled = scope_.settled() && env_.quiet();
        frames_.reset();
        return settled;
    }

private:
    // The end of the file (a record without data) or a failure (no record).
    bool ended() const {
        for (const sdk_test::seen_call& c : frames_->calls())
            if (c.null_frame || c.record.length == 0) return true;
        return false;
    }

    lan_camera& env_;
    run_scope scope_;
    device_login login_;
    sdk_stream_handle stream_ = nullptr;
    std::unique_ptr<sdk_test::frame_receiver> frames_;
};

}  // namespace fault_test
