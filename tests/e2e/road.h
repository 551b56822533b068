#pragma once
// The application's road through the SDK call interface against the
// simulated platform, relay and camera on loopback: sign-in, the tree, a
// node login through the platform's relay, pictures, a snapshot, a local
// recording played back, the alarm history and sign-out. Only sdk_* calls
// drive the SDK; the peers are started here.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "codec/support/h264_clip.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "server/websvc_support/platform.h"

namespace road {

inline constexpr const char* k_camera_sn = "QV0123456789A";

// What the road did, for the caller to check or print.
struct report_t {
    std::vector<std::string> failures;
    int devices = 0;
    unsigned connect_type = 0;
    std::string device_name;
    int frames_made = 0;
    int frames_decoded = 0;
    std::string snapshot_path;
    long snapshot_bytes = 0;
    std::string recording_path;
    int frames_recorded = 0;
    int frames_played = 0;
    int alarms = 0;
    bool ok() const { return failures.empty(); }
};

inline std::string platform_fixture(uint16_t relay_port) {
    std::string alarms;
    for (int i = 1; i <= 3; ++i)
        alarms += std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
                  R"(", "Content": "Motion", "SN": "QV0123456789A", "DeviceName": "Door",)"
                  R"( "State": 0, "Dtime": "2015-08-20 10:00:00"})";
    return R"({"time": "2015-08-20T10:11:12", "require_session": true, "users": [)"
           R"({"name": "demo", "pass": "secret", "info": {"ID": 7, "Name": "demo", "Actor": 2,)"
           R"( "UseTransferService": 1}}], "groups": [{"ID": 5, "Name": "Shop", "Comment": "",)"
           R"( "ParentID": 0, "Devices": [1]}], "devices": [{"ID": 1, "GuId": "guid-1",)"
           R"( "SN": "QV0123456789A", "Name": "Door", "URI": "127.0.0.1:1", "EthernetURI": "",)"
           R"( "LastUpdate": "2015-08-20T10:11:00", "MediaType": 1, "Channel": "1:Door",)"
           R"( "LoginKey": "key1", "PowerValue": "255"}], "transfer_services": [{"ServiceName":)"
           R"( "Local", "RelayServerIP": "127.0.0.1", "RelayServerPort": )" +
           std::to_string(relay_port) +
           R"(, "TransferServiceID": "S1"}], "transfer_configs": [{"DeviceID": 1, "DeviceSN":)"
           R"( "QV0123456789A", "UseTransferService": 1, "ServiceID": "S1"}], "alarms": [)" +
           alarms + "]}";
}

// A BMP file of the bitmap: file header, info header (and masks), pixels.
inline long write_bmp(const std::string& path, sdk_bitmap_handle bitmap) {
    void* header = nullptr;
    void* pixels = nullptr;
    unsigned size = 0;
    if (sdk_bitmap_get_info_header(bitmap, &header) != 0 ||
        sdk_bitmap_get_data(bitmap, &size, &pixels) != 0 || !header || !pixels)
        return -1;
    QV_BITMAPINFOHEADER_EX hd;
    std::memcpy(&hd, header, sizeof hd);
    const uint32_t header_size = hd.biBitCount == 16 ? 52 : 40;
    const uint32_t offset = 14 + header_size;
    const uint32_t total = offset + size;
    unsigned char file_header[14] = {'B', 'M'};
    std::memcpy(file_header + 2, &total, 4);
    std::memcpy(file_header + 10, &offset, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(file_header, 1, sizeof file_header, f);
    std::fwrite(&hd, 1, header_size, f);
    std::fwrite(pixels, 1, size, f);
    std::fclose(f);
    return static_cast<long>(total);
}

struct played_t {
    static void on_frame(void* user, _PLAYBACK_FRAME* frame) {
        auto* self = static_cast<played_t*>(user);
        std::lock_guard<std::mutex> g(self->m);
        if (frame->length == 0 && !frame->data)
            self->ended = true;
        else
            ++self->frames;
        self->cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    bool ended = false;
};

class road_t {
public:
    road_t(std::string dir, std::ostream& out) : dir_(std::move(dir)), out_(out) {}

    report_t run() {
        step("start", sdk_init());
        session_test::device_peer camera({"--proto", "2", "--token", "key1"});
        if (!camera.started()) return fail("the simulated camera did not start: " + camera.error());
        test_support::peer_process relay(test_support::peer_program("relay_peer"),
                                         {"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                          std::to_string(camera.port())});
        if (!relay.started()) return fail("the simulated relay did not start: " + relay.error());
        websvc_test::platform platform;
        if (!platform.started()) return fail("the simulated platform did not start");
        if (platform.control("fixture " + platform_fixture(relay.port())) != "ok")
            return fail("the platform refused its fixture");
        say("peers: platform on 127.0.0.1:" + std::to_string(platform.port()) + ", relay on :" +
            std::to_string(relay.port()) + ", camera on :" + std::to_string(camera.port()));

        _SERVER_LOGIN_PARAM login{};
        login.host = "127.0.0.1";
        login.port = platform.port();
        login.user = "demo";
        login.password = "secret";
        login.client_type = "ios";
        login.client_model = "demo";
        login.client_version = "1.0";
        login.keep_time = 60;
        sdk_server_handle server = nullptr;
        if (!step("sign in as demo", sdk_server_login(&login, &server, nullptr, 0))) return r_;
        step("group list", sdk_server_get_group_list(server));
        step("relay information", sdk_server_get_transfer_info(server));
        sdk_tree_handle tree = nullptr;
        step("device tree", sdk_tree_get(server, &tree));
        sdk_tree_get_device_count(tree, &r_.devices);
        say("signed in, " + std::to_string(r_.devices) + " device(s) in the tree");
        sdk_node_handle node = nullptr;
        step("find the camera", sdk_tree_find_by_sn(tree, k_camera_sn, &node));

        sdk_device_handle device = nullptr;
        const _DEVICE_CONNECT_PARAM relay_only{AUTH_TYPE_DEFAULT, 4, 4};
        if (node && step("node login", sdk_device_login_node(node, &relay_only, &device))) {
            sdk_device_get_connect_type(device, &r_.connect_type);
            _DEVICE_INFO info{};
            if (step("device information", sdk_device_get_info(device, &info))) {
                r_.device_name = info.name;
                for (int i = 0; i < info.channel_count; ++i) sdk_free(info.channels[i]);
            }
            say("logged in to " + std::string(k_camera_sn) + " (path " +
                std::to_string(r_.connect_type) + ", \"" + r_.device_name + "\")");
        }

        pictures_and_recording();

        if (step("alarm history", sdk_server_get_alarm_history(server, "2015-08-01T00:00:00",
                                                               "2015-08-31T23:59:59", 0))) {
            sdk_server_get_alarm_count(server, &r_.alarms);
            say(std::to_string(r_.alarms) + " alarm(s) on the first page");
        }
        if (device) step("device logout", sdk_device_logout(device));
        if (tree) step("tree release", sdk_tree_release(tree));
        step("sign out", sdk_server_logout(server));
        return r_;
    }

private:
    // Until the live streams are offered by the interface, the frames come
    // from a clip made here; they take the road a live frame takes from the
    // frame callback on: decoding, a snapshot, and a local recording.
    void pictures_and_recording() {
        media_test::h264_clip clip;
        if (!media_test::make_h264_clip(320, 240, 25, &clip)) {
            fail("no H.264 encoder to make frames with");
            return;
        }
        r_.frames_made = static_cast<int>(clip.packets.size());
        sdk_decoder_handle decoder = nullptr;
        if (!step("decoder", sdk_video_decoder_open(1, &decoder))) return;

        r_.recording_path = dir_ + "/recording.qv";
        _LOCAL_RECORD_PARAM rec{};
        std::snprintf(rec.file_name, sizeof rec.file_name, "%s", r_.recording_path.c_str());
        rec.video_fmt = 1;
        rec.video_fps = 25;
        rec.video_width = 320;
        rec.video_height = 240;
        std::snprintf(rec.device_sn, sizeof rec.device_sn, "%s", k_camera_sn);
        std::snprintf(rec.device_name, sizeof rec.device_name, "%s", r_.device_name.c_str());
        sdk_local_record_handle recorder = nullptr;
        step("local recording", sdk_local_record_open(&rec, &recorder));

        for (std::size_t i = 0; i < clip.packets.size(); ++i) {
            const auto& packet = clip.packets[i];
            sdk_yuv_handle picture = nullptr;
            if (sdk_video_decoder_decode(decoder, packet.data(), static_cast<int>(packet.size()),
                                         &picture) == 0) {
                ++r_.frames_decoded;
                if (r_.snapshot_path.empty()) snapshot(picture);
                sdk_yuv_release(picture);
            }
            if (recorder) record(recorder, packet, i);
        }
        sdk_video_decoder_close(decoder);
        say(std::to_string(r_.frames_made) + " frames, " + std::to_string(r_.frames_decoded) +
            " decoded to YUV");
        if (recorder) {
            step("close the recording", sdk_local_record_close(recorder));
            say("recording " + r_.recording_path + ": " + std::to_string(r_.frames_recorded) +
                " frames written");
            play_back();
        }
    }

    void snapshot(sdk_yuv_handle picture) {
        sdk_bitmap_handle bitmap = nullptr;
        if (!step("picture to bitmap", sdk_yuv_to_bitmap(picture, k_bitmap_bgr0_1, &bitmap)))
            return;
        r_.snapshot_path = dir_ + "/snapshot.bmp";
        r_.snapshot_bytes = write_bmp(r_.snapshot_path, bitmap);
        if (r_.snapshot_bytes <= 0) fail("the snapshot could not be written");
        say("snapshot " + r_.snapshot_path + " (" + std::to_string(r_.snapshot_bytes) + " bytes)");
        sdk_bitmap_release(bitmap);
    }

    void record(sdk_local_record_handle recorder, const media_test::bytes& packet, std::size_t i) {
        const bool key = packet.size() > 4 && (packet[4] & 0x1F) != 1;
        _FRAME_INFO head{1, 1, 0, static_cast<uint16_t>(key ? 1 : 0),
                         static_cast<uint64_t>(1000 + i * 2)};
        std::vector<char> data(sizeof head + packet.size());
        std::memcpy(data.data(), &head, sizeof head);
        std::memcpy(data.data() + sizeof head, packet.data(), packet.size());
        _FRAME_DATA frame{head, static_cast<uint32_t>(data.size()), data.data()};
        unsigned seconds = 0;
        if (sdk_local_record_write(recorder, &frame, &seconds) == 0) ++r_.frames_recorded;
    }

    void play_back() {
        _LOCAL_RECORD_PARAM read{};
        std::snprintf(read.file_name, sizeof read.file_name, "%s", r_.recording_path.c_str());
        sdk_local_playback_handle player = nullptr;
        if (!step("open the recording",
                  sdk_local_playback_open(&read, &player, PLAYBACK_MODE_PUSH)))
            return;
        played_t played;
        step("player receiver",
             sdk_local_playback_set_receiver(player, &played_t::on_frame, &played));
        step("play", sdk_local_playback_start(player));
        {
            std::unique_lock<std::mutex> g(played.m);
            if (!played.cv.wait_for(g, std::chrono::seconds(20), [&] { return played.ended; }))
                fail("the recording did not play to its end");
            r_.frames_played = played.frames;
        }
        step("close the player", sdk_local_playback_close(player));
        say("played back " + std::to_string(r_.frames_played) + " frames (v" +
            std::to_string(read.ver) + ", " + std::to_string(read.time_cost) + " ms)");
    }

    bool step(const std::string& what, int rc) {
        if (rc == 0) return true;
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(rc));
        fail(what + " answered " + code);
        return false;
    }
    report_t fail(const std::string& why) {
        r_.failures.push_back(why);
        out_ << "run: FAILED: " << why << "\n";
        return r_;
    }
    void say(const std::string& line) { out_ << "run: " << line << "\n"; }

    std::string dir_;
    std::ostream& out_;
    report_t r_;
};

}  // namespace road
