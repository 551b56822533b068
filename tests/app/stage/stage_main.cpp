// Starts the simulated peers the application runs against, on loopback, and
// points the application's configuration at them:
//
//   - "Door" (QVDEMO0000001): one channel, protocol 2, reached through the
//     relay, live video from an H.264 clip, live sound, a recording, alarms;
//   - "NVR" (QVDEMO0000002): two channels ("Front", "Back"), protocol 2, direct;
//   - "Yard" (QVDEMO0000003): one channel, protocol 1, direct;
//   - "Attic" (QVDEMO0000004): offline (its last report is a day old);
//   - "Porch" (QVDEMO0000005, device key QVKEY00005): in no account yet,
//     which the demo account may bind.
//
// The cameras take the platform's login key as well as the local network's
// guest account, so the live view opens them from the device tree and from
// the local-network list alike.
//
//   qv_stage [--size WIDTHxHEIGHT] [--lan INTERFACE] [--code-clip FILE]
//            [--platform-delay MS] <configuration plist to write>
//
// --size sets the picture size of the cameras' live video (320x240 unless
// told; a 1280x720 stream is what a high-definition camera sends).
// --lan: the network namespace holds a local network of its own on
// INTERFACE (scripts/virtual_lan), where Door, NVR and Yard answer the LAN
// search (broadcast and multicast) with their serial numbers, names,
// channels and the address the application reaches each on. The stage
// refuses when any other interface than loopback and INTERFACE has an
// address, so the cameras never answer on a real network.
// --code-clip: writes a short video of Porch's printed code (serial number,
// colon, device key) to FILE, for the add-by-code screen to scan in place of
// a camera.
// --platform-delay: the platform answers every web-service request MS
// milliseconds late (0 to 60000), as a slow or distant platform does.
//
// The platform takes control commands on its own port ("POST /control" with
// the command as the body, see tests/peers/platform_peer.cpp): for example
// "forget-sessions" ends every session, as a restarted platform does, and
// "answer-delay MS" changes the delay while the stage runs.
//
// Prints what it started, then "stage: ready", and keeps the peers up (with
// sound and open playbacks flowing) until its standard input closes or it is
// told to stop.
//
// Lines on standard input fail a camera for real and bring it back, for the
// tests of what the application does when a camera goes away:
//   down NAME  the camera (Door, NVR or Yard) ends: its connections are cut
//              and its port refuses new ones;
//   up NAME    it starts again on the same port, as it was.
// Each is answered on standard output with "stage: down NAME" or
// "stage: up NAME" once done, or "stage: refused LINE: why".
// And one asks what a camera was sent, for the tests of what the user's
// touches make a camera do:
//   ptz NAME   answered "stage: ptz NAME N": the pan-tilt-zoom commands the
//              camera has received since it last started.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/app_config.h"
#include "app/platform/plist.h"
#include "e2e/road_bench.h"
#include "net/support/device_peer.h"
#include "server/websvc_support/platform.h"
#include "support/peer_process.h"
#include "tests/app/live/qr/clip_tools.h"

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) {
    g_stop = true;
}

// Sound frames, and one frame of every open playback, go to every camera
// this often, so an open listener hears a steady stream and a recording
// plays at five pictures a second.
constexpr std::chrono::milliseconds k_sound_period{200};

const char* const k_user = "demo";
const char* const k_password = "secret";
// The account a phone logs in to a camera of its local network with.
const char* const k_lan_user = "guest";
const char* const k_lan_password = "";
// The camera the demo account may add by its code: a serial number of 13
// characters and a device key of 10, as the add-by-code screen takes them.
const char* const k_spare_sn = "QVDEMO0000005";
const char* const k_spare_key = "QVKEY00005";
// The device protocol's pan-tilt-zoom request, as a camera receives it.
constexpr uint32_t k_ptz_request = 0x0401;

// Every device grants the lower byte of rights, the alarm history (bit 22)
// and adding cameras (bit 23: the device tree shows its add button, so the
// account can bind Porch as a user does).
std::string device(int id, const std::string& sn, const std::string& name, uint16_t port, int media,
                   const std::string& channels, const std::string& key,
                   const std::string& last_update) {
    return R"({"ID": )" + std::to_string(id) + R"(, "GuId": "guid-)" + std::to_string(id) +
           R"(", "SN": ")" + sn + R"(", "Name": ")" + name + R"(", "URI": "127.0.0.1:)" +
           std::to_string(port) + R"(", "EthernetURI": "", "LastUpdate": ")" + last_update +
           R"(", "MediaType": )" + std::to_string(media) + R"(, "Channel": ")" + channels +
           R"(", "LoginKey": ")" + key + R"(", "PowerValue": "12583167"})";
}

std::string fixture(uint16_t relay, uint16_t nvr, uint16_t yard) {
    const std::string now = "2015-08-20T10:11:00";
    std::string alarms;
    for (int i = 1; i <= 3; ++i)
        alarms += std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
                  R"(", "Content": "移动侦测", "SN": "QVDEMO0000001", "DeviceName": "Door",)"
                  R"( "State": 0, "Dtime": "2015-08-20 10:0)" +
                  std::to_string(i) + R"(:00"})";
    // System messages, asked for page by page from page 1.
    std::string messages;
    for (int i = 1; i <= 3; ++i)
        messages += std::string(i > 1 ? ", " : "") + R"({"MsgID": "m)" + std::to_string(i) +
                    R"(", "MsgContent": "平台维护通知 )" + std::to_string(i) +
                    R"(", "Dtime": "2015-08-1)" + std::to_string(i) + R"(T08:00:00.000"})";
    return std::string(R"({"time": "2015-08-20T10:11:12", "require_session": true, "users": [)") +
           R"({"name": ")" + k_user + R"(", "pass": ")" + k_password +
           R"(", "info": {"ID": 7, "Name": "demo", "NickName": "Demo", "Actor": 2,)"
           R"( "UseAlarmService": 1, "UseTransferService": 1}}], "groups": [)"
           R"({"ID": 5, "Name": "商店", "Comment": "", "ParentID": 0, "Devices": [1, 2]},)"
           R"({"ID": 6, "Name": "后院", "Comment": "", "ParentID": 5, "Devices": [3]},)"
           R"({"ID": 7, "Name": "仓库", "Comment": "", "ParentID": 0, "Devices": [4]}],)"
           R"( "devices": [)" +
           device(1, "QVDEMO0000001", "Door", 1, 1, "1:Door", "key1", now) + ", " +
           device(2, "QVDEMO0000002", "NVR", nvr, 2, "1:Front,2:Back", "key2", now) + ", " +
           device(3, "QVDEMO0000003", "Yard", yard, 1, "1:Yard", "key3", now) + ", " +
           device(4, "QVDEMO0000004", "Attic", 1, 1, "1:Attic", "key4", "2015-08-19T10:00:00") +
           R"(], "bindable": [{"SN": ")" + k_spare_sn + R"(", "pass": ")" + k_spare_key +
           R"(", "Name": "Porch"}], "transfer_services": [{"ServiceName": "Local",)"
           R"( "RelayServerIP": "127.0.0.1",)"
           R"( "RelayServerPort": )" +
           std::to_string(relay) +
           R"(, "TransferServiceID": "S1"}], "transfer_configs": [{"DeviceID": 1, "DeviceSN":)"
           R"( "QVDEMO0000001", "UseTransferService": 1, "ServiceID": "S1"}], "alarms": [)" +
           alarms + R"(], "alarm_first_page": 1, "system_messages": [)" + messages + "]}";
}

// The longest answer delay the stage takes: beyond it every sign-in of the
// application runs into its own time-out.
constexpr long k_max_platform_delay_ms = 60000;

// Picture sizes the clip encoder takes: even sides (4:2:0 chroma), up to
// what a camera of this kind sends.
constexpr int k_min_side = 16;
constexpr int k_max_width = 3840;
constexpr int k_max_height = 2160;

// "WIDTHxHEIGHT" with even sides in range; false for anything else.
bool parse_size(const std::string& text, int* width, int* height) {
    int w = 0, h = 0;
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%5d%c%5d%c", &w, &x, &h, &rest) != 3 || x != 'x') return false;
    if (w < k_min_side || h < k_min_side || w > k_max_width || h > k_max_height) return false;
    if (w % 2 != 0 || h % 2 != 0) return false;
    *width = w;
    *height = h;
    return true;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "stage: %s\n", why.c_str());
    return 1;
}

struct options_t {
    int width = road::k_clip_width;
    int height = road::k_clip_height;
    std::string lan;        // --lan
    std::string code_clip;  // --code-clip
    long platform_delay_ms = 0;
    std::string config;
};

// A whole number of milliseconds in range; false for anything else.
bool parse_delay(const std::string& text, long* ms) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > k_max_platform_delay_ms) return false;
    *ms = v;
    return true;
}

bool parse(int argc, char** argv, options_t& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--size" && has_value) {
            if (!parse_size(argv[++i], &o.width, &o.height)) {
                std::fprintf(stderr,
                             "qv_stage: --size takes WIDTHxHEIGHT, even sides from %d to %dx%d\n",
                             k_min_side, k_max_width, k_max_height);
                return false;
            }
        } else if (a == "--lan" && has_value) {
            o.lan = argv[++i];
        } else if (a == "--code-clip" && has_value) {
            o.code_clip = argv[++i];
        } else if (a == "--platform-delay" && has_value) {
            if (!parse_delay(argv[++i], &o.platform_delay_ms)) {
                std::fprintf(stderr, "qv_stage: --platform-delay takes milliseconds, 0 to %ld\n",
                             k_max_platform_delay_ms);
                return false;
            }
        } else if (o.config.empty() && !a.starts_with("--")) {
            o.config = a;
        } else {
            o.config.clear();
            break;
        }
    }
    if (!o.config.empty()) return true;
    std::fprintf(stderr,
                 "usage: qv_stage [--size WIDTHxHEIGHT] [--lan INTERFACE] [--code-clip FILE] "
                 "[--platform-delay MS] <configuration plist>\n");
    return false;
}

// The local network's interface: its address and broadcast address.
struct lan_t {
    std::string address;
    std::string broadcast;
};

std::string text_of(const sockaddr* a) {
    char text[INET_ADDRSTRLEN] = {};
    if (a == nullptr || a->sa_family != AF_INET) return std::string();
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    return text;
}

// The addresses of interface, or why the cameras may not answer there: it
// has none, or another interface than loopback has an address, so this is
// not a namespace of the run's own.
std::optional<lan_t> find_lan(const std::string& interface, std::string& why) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        why = "the interfaces cannot be read";
        return std::nullopt;
    }
    std::optional<lan_t> lan;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        const std::string name = i->ifa_name;
        if (name == interface && (i->ifa_flags & IFF_BROADCAST) && !lan)
            lan = lan_t{text_of(i->ifa_addr), text_of(i->ifa_broadaddr)};
        else if (!(i->ifa_flags & IFF_LOOPBACK))
            why = "the network namespace holds another network (" + name + ")";
    }
    ::freeifaddrs(list);
    if (!why.empty()) return std::nullopt;
    if (!lan || lan->address.empty() || lan->broadcast.empty()) {
        why = "no IPv4 address with a broadcast address on " + interface;
        return std::nullopt;
    }
    return lan;
}

// What a camera of the stage answers a LAN search with.
struct lan_camera_t {
    const char* sn;
    const char* name;
    const char* channels;       // the channel count
    const char* channel_names;  // two-character prefix, then the name, per channel
};

std::vector<std::string> responder_args(const lan_t& lan, const lan_camera_t& camera,
                                        uint16_t port) {
    return {"--bcast-addr", lan.broadcast, "--mcast-if", lan.address, "--reply-addr", lan.address,
            "--set", std::string("SN=") + camera.sn, "--set", std::string("DevName=") + camera.name,
            "--set", std::string("VideoChannel=") + camera.channels, "--set",
            std::string("ChannelName=") + camera.channel_names,
            // The cameras listen on loopback: that is where the application
            // reaches them.
            "--set", "Url=http://127.0.0.1:" + std::to_string(port) + "/"};
}

}  // namespace

int main(int argc, char** argv) {
    options_t o;
    if (!parse(argc, argv, o)) return 2;
    const int width = o.width, height = o.height;
    const char* const config_path = o.config.c_str();
    std::optional<lan_t> lan;
    if (!o.lan.empty()) {
        std::string why;
        lan = find_lan(o.lan, why);
        if (!lan) return fail("no local network for the cameras: " + why);
    }
    ::signal(SIGTERM, on_signal);
    ::signal(SIGINT, on_signal);
    ::signal(SIGPIPE, SIG_IGN);

    road::camera_clip clip;
    if (!clip.make(width, height)) return fail("no H.264 encoder to make the cameras' clip with");
    const std::string recording = std::string(road::k_camera_recording) + ":60:300";
    std::vector<std::unique_ptr<session_test::device_peer>> cameras;
    std::vector<std::vector<std::string>> args = {
        {"--proto", "2", "--token", "key1"},
        {"--proto", "2", "--token", "key2"},
        {"--proto", "1", "--token", "key3"},
    };
    for (auto& a : args) {
        a.insert(a.end(), {"--user", k_lan_user, "--password", k_lan_password});
        // Live video at 25 pictures a second with real times, as a camera.
        a.insert(a.end(), {"--video-file", clip.path(), "--frames", "-1", "--recording", recording,
                           "--fps", "25"});
        cameras.push_back(std::make_unique<session_test::device_peer>(a));
        if (!cameras.back()->started())
            return fail("a simulated camera did not start: " + cameras.back()->error());
    }
    // Where each camera listens, kept when it is down.
    std::vector<uint16_t> camera_ports;
    for (const auto& c : cameras) camera_ports.push_back(c->port());
    test_support::peer_process relay(test_support::peer_program("relay_peer"),
                                     {"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                      std::to_string(cameras[0]->port())});
    if (!relay.started()) return fail("the simulated relay did not start: " + relay.error());
    // Door, NVR and Yard on the local network, in the order of the cameras.
    const lan_camera_t lan_cameras[] = {{"QVDEMO0000001", "Door", "1", "1:Door"},
                                        {"QVDEMO0000002", "NVR", "2", "1:Front,2:Back"},
                                        {"QVDEMO0000003", "Yard", "1", "1:Yard"}};
    std::vector<std::unique_ptr<test_support::peer_process>> responders;
    if (lan) {
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            responders.push_back(std::make_unique<test_support::peer_process>(
                test_support::peer_program("lan_responder_peer"),
                responder_args(*lan, lan_cameras[i], camera_ports[i])));
            if (!responders.back()->started())
                return fail("a camera's LAN answer did not start: " + responders.back()->error());
        }
    }
    if (!o.code_clip.empty() &&
        !qv::clips::make_code_clip(QString::fromStdString(o.code_clip),
                                   QString("%1:%2").arg(k_spare_sn, k_spare_key)))
        return fail("qrencode and ffmpeg could not make the code's clip " + o.code_clip);
    websvc_test::platform platform;
    if (!platform.started()) return fail("the simulated platform did not start");
    if (platform.control("fixture " + fixture(relay.port(), camera_ports[1], camera_ports[2])) !=
        "ok")
        return fail("the platform refused its fixture");
    if (o.platform_delay_ms > 0 &&
        platform.control("answer-delay " + std::to_string(o.platform_delay_ms)) != "ok")
        return fail("the platform refused its answer delay");

    QVariantMap config = qv::plat::AppConfig::defaults();
    if (auto existing = qv::plat::read_plist(config_path))
        for (auto [k, v] : existing->toMap().asKeyValueRange()) config.insert(k, v);
    config["ZORServiceUrl"] = "127.0.0.1";
    config["ZORServicePort"] = platform.port();
    config["NetStatusTestUrl"] = "127.0.0.1";
    config["PushGatewayServiceUrl"] = "127.0.0.1";
    config["PushGatewayServicePort"] = platform.token_port();
    if (!qv::plat::write_plist(config_path, config)) return fail("cannot write the configuration");

    std::printf("stage: platform 127.0.0.1:%u (token service :%u), relay :%u\n",
                unsigned(platform.port()), unsigned(platform.token_port()), unsigned(relay.port()));
    std::printf(
        "stage: cameras Door :%u (via relay), NVR :%u (2 channels), Yard :%u "
        "(protocol 1), Attic (offline)\n",
        unsigned(camera_ports[0]), unsigned(camera_ports[1]), unsigned(camera_ports[2]));
    if (lan)
        std::printf("stage: Door, NVR and Yard answer the LAN search on %s (%s, broadcast %s)\n",
                    o.lan.c_str(), lan->address.c_str(), lan->broadcast.c_str());
    std::printf("stage: Porch (%s, key %s) may be added by its code\n", k_spare_sn, k_spare_key);
    if (!o.code_clip.empty()) std::printf("stage: code clip %s\n", o.code_clip.c_str());
    if (o.platform_delay_ms > 0)
        std::printf("stage: the platform answers every request %ld ms late\n", o.platform_delay_ms);
    std::printf("stage: user %s, password %s\n", k_user, k_password);
    std::printf("stage: live video %dx%d at 25 pictures a second\n", width, height);
    std::printf("stage: configuration %s\n", config_path);
    std::printf("stage: ready\n");
    std::fflush(stdout);

    // A control line: "down NAME", "up NAME" or "ptz NAME"; why it was
    // refused, or "" with what the answer adds to the line in said.
    const char* const camera_names[] = {"Door", "NVR", "Yard"};
    auto control = [&](const std::string& line, std::string& said) -> std::string {
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string name = space == std::string::npos ? "" : line.substr(space + 1);
        std::size_t i = 0;
        while (i < cameras.size() && name != camera_names[i]) ++i;
        if (i == cameras.size() || (verb != "down" && verb != "up" && verb != "ptz"))
            return "unknown line";
        if (verb == "ptz") {
            if (!cameras[i]) return "the camera is down";
            // Requests only: a reply to a request of the camera's own has
            // the reply bit set.
            int commands = 0;
            for (const session_test::peer_message& m : cameras[i]->received(k_ptz_request))
                commands += m.command == k_ptz_request;
            said = " " + std::to_string(commands);
            return "";
        }
        if (verb == "down") {
            cameras[i].reset();  // the process ends: its sockets close with it
            return "";
        }
        if (cameras[i]) return "";  // up already
        std::vector<std::string> again = args[i];
        again.insert(again.end(), {"--port", std::to_string(camera_ports[i])});
        cameras[i] = std::make_unique<session_test::device_peer>(again);
        if (cameras[i]->started()) return "";
        const std::string why = cameras[i]->error();
        cameras[i].reset();
        return why;
    };
    std::string input;
    while (!g_stop) {
        pollfd in{0, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(k_sound_period.count()));
        if (ready > 0) {
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) break;  // standard input closed
            input.append(buf, static_cast<std::size_t>(n));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                std::string said;
                const std::string why = control(line, said);
                if (why.empty())
                    std::printf("stage: %s%s\n", line.c_str(), said.c_str());
                else
                    std::printf("stage: refused %s: %s\n", line.c_str(), why.c_str());
                std::fflush(stdout);
            }
        }
        for (auto& c : cameras) {
            if (!c) continue;  // down
            c->send_line("audio 2");
            c->send_line("playback 1");
        }
    }
    return 0;
}
