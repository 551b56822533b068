#pragma once
// The world of the soak run: the simulated platform, whose tree holds four
// cameras at their loopback addresses, and the four simulated cameras. The
// cameras send live video only when told, so a pacer here tells each of them
// to send one frame per frame period, as a camera's encoder would, for as
// long as the run lasts.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/support/device_peer.h"
#include "server/websvc_support/platform.h"

namespace soak {

inline constexpr int k_cameras = 4;
// 25 frames a second of 8 KiB each: a sub-stream of about 1.6 Mbit/s per
// camera, which keeps the four streams busy without starving the machine.
inline constexpr std::chrono::milliseconds k_frame_period{40};
inline constexpr const char* k_frame_bytes = "8192";
// The recording every camera keeps for the remote playback, and how many
// frames one playback of it sends.
inline constexpr const char* k_recording_name = "soak.qvv";
inline constexpr int k_recording_frames = 50;

inline std::string camera_sn(int i) {
    char sn[32];
    std::snprintf(sn, sizeof sn, "QVSOAK%07d", i + 1);
    return sn;
}

inline std::string camera_key(int i) {
    return "soakkey" + std::to_string(i + 1);
}

// The platform's state: the user, one group of the cameras, and a page of
// alarms for the polling to read.
inline std::string platform_fixture(const std::vector<uint16_t>& camera_ports) {
    std::string devices, ids, alarms;
    for (std::size_t i = 0; i < camera_ports.size(); ++i) {
        const int n = static_cast<int>(i);
        const std::string id = std::to_string(n + 1);
        const std::string sep = i ? ", " : "";
        ids += sep + id;
        devices += sep + R"({"ID": )" + id + R"(, "GuId": "guid-)" + id + R"(", "SN": ")" +
                   camera_sn(n) + R"(", "Name": "Cam )" + id + R"(", "URI": "127.0.0.1:)" +
                   std::to_string(camera_ports[i]) +
                   R"(", "EthernetURI": "", "LastUpdate": "2015-08-20T10:11:00", "MediaType": 1,)"
                   R"( "Channel": "1:Cam", "LoginKey": ")" +
                   camera_key(n) + R"(", "PowerValue": "255"})";
        alarms += sep + R"({"ID": "a)" + id + R"(", "Content": "Motion", "SN": ")" + camera_sn(n) +
                  R"(", "DeviceName": "Cam )" + id +
                  R"(", "State": 0, "Dtime": "2015-08-20 10:00:00"})";
    }
    return R"({"time": "2015-08-20T10:11:12", "require_session": true, "users": [)"
           R"({"name": "demo", "pass": "secret", "info": {"ID": 7, "Name": "demo", "Actor": 2,)"
           R"( "UseTransferService": 0}}], "groups": [{"ID": 5, "Name": "Shop", "Comment": "",)"
           R"( "ParentID": 0, "Devices": [)" +
           ids + R"(]}], "devices": [)" + devices +
           R"(], "transfer_services": [], "transfer_configs": [], "alarms": [)" + alarms + "]}";
}

class fleet_t {
public:
    fleet_t() {
        for (int i = 0; i < k_cameras; ++i)
            cameras_.push_back(std::make_unique<session_test::device_peer>(std::vector<std::string>{
                "--proto", "2", "--token", camera_key(i), "--frames", "0", "--frame-bytes",
                k_frame_bytes, "--recording",
                std::string(k_recording_name) + ":60:" + std::to_string(k_recording_frames)}));
    }
    ~fleet_t() { stop_pacing(); }
    fleet_t(const fleet_t&) = delete;
    fleet_t& operator=(const fleet_t&) = delete;

    // Empty when every peer runs and the platform took its state.
    std::string start() {
        if (!platform_.started()) return "the simulated platform did not start";
        std::vector<uint16_t> ports;
        for (const auto& c : cameras_) {
            if (!c->started()) return "a simulated camera did not start: " + c->error();
            ports.push_back(c->port());
        }
        if (platform_.control("fixture " + platform_fixture(ports)) != "ok")
            return "the platform refused its state";
        return "";
    }

    uint16_t platform_port() const { return platform_.port(); }
    session_test::device_peer& camera(int i) { return *cameras_[static_cast<std::size_t>(i)]; }

    void start_pacing() {
        if (pacer_.joinable()) return;
        pacer_ = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (!stop_) {
                for (auto& c : cameras_) c->send_line("video 1");
                next += k_frame_period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    void stop_pacing() {
        stop_ = true;
        if (pacer_.joinable()) pacer_.join();
    }

    // Logins the cameras accepted: one per camera, and one more for every
    // time a session logged in again after losing its connection.
    int logins() const {
        int n = 0;
        for (const auto& c : cameras_) n += c->count("login-accepted ");
        return n;
    }

private:
    websvc_test::platform platform_;
    std::vector<std::unique_ptr<session_test::device_peer>> cameras_;
    std::thread pacer_;
    std::atomic<bool> stop_{false};
};

}  // namespace soak
