/*
 * road_t::run starts the three peers as its own locals, with the relay pointed at the camera's
 * port and the platform's fixture naming the relay's port. It then walks the SDK calls in a fixed
 * order, and each helper fills its part of the shared report r_. Every SDK result passes through
 * step, which turns a nonzero code into a failure line while the road goes on. Only a failed start
 * of a peer, or a failed sign-in, returns early. camera_ points at the local camera so the helpers
 * can send it lines and read its log; it is meant for use only while run is inside. The helpers
 * depend on order: play_back_recording needs the recording that live_video made, and talk needs
 * the channel format taken from the device information.
 */
#pragma once
// The application's road through the SDK call interface against the
// simulated platform, relay and camera on loopback: sign-in, the tree, a
// node login through the platform's relay, live video into the frame
// function, decoded to pictures and a snapshot and recorded locally as it
// arrives, the recording played back, live sound, talk, pan-tilt-zoom,
// arming, the record search and a remote playback to the end of its file,
// the alarm history and sign-out. Only sdk_* calls drive the SDK; the peers
// are started here, and the camera's log shows what reached it.

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/road_bench.h"
#include "e2e/road_receivers.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "sdk/support/server_login.h"
#include "server/websvc_support/platform.h"

namespace road {

// What the road did, for the caller to check or print.
struct report_t {
    // One entry per fail call, in order; ok() is true only when there are none.
    std::vector<std::string> failures;
    int devices = 0;
    // Filled by sdk_device_get_connect_type after a successful node login; it stays 0 otherwise.
    unsigned connect_type = 0;
    std::string device_name;
    // Live video: frames the camera was told to send, received in the frame
    // function, decoded to pictures, and the size of those pictures.
    int frames_sent = 0;
    int frames_received = 0;
    int frames_decoded = 0;
    int picture_width = 0;
    int picture_height = 0;
    std::string snapshot_path;
    long snapshot_bytes = 0;
    // The local recording of the live frames and its playback.
    std::string recording_path;
    int frames_recorded = 0;
    int frames_played = 0;
    // Live sound: frames asked of the camera, received, and the PCM bytes
    // they decoded to.
    int audio_sent = 0;
    int audio_received = 0;
    int audio_pcm_bytes = 0;
    // Talk: frames handed to the SDK, and talk frames the camera logged.
    int talk_sent = 0;
    int talk_at_camera = 0;
    // Pan-tilt-zoom steps asked for, and those the camera logged.
    int ptz_sent = 0;
    int ptz_at_camera = 0;
    // The areas' armed state, and the arm and disarm requests the camera
    // logged.
    bool areas_armed = false;
    int arming_at_camera = 0;
    // The record search and the remote playback of its first file.
    int records_found = 0;
    std::string record_played;
    int playback_frames = 0;
    bool playback_ended = false;
    int alarms = 0;
    bool ok() const { return failures.empty(); }
};

class road_t {
public:
    // Only a reference to out is kept, so the stream must outlive the road.
    road_t(std::string dir, std::ostream& out) : dir_(std::move(dir)), out_(out) {}

    report_t run() {
        // A failed start is only recorded, and the road carries on.
        step("start", sdk_init());
        camera_clip clip;
        if (!clip.make()) return fail("no H.264 encoder to make the camera's clip with");
        // The camera gets protocol 2, its token, the clip and its frame count, and a recording
        // spec joined by colons as name:seconds:frames.
        session_test::device_peer camera(
            {"--proto", "2", "--token", "key1", "--video-file", clip.path(), "--frames",
             std::to_string(k_clip_frames), "--recording",
             std::string(k_camera_recording) + ":" + std::to_string(k_camera_recording_seconds) +
                 ":" + std::to_string(k_camera_recording_frames)});
        if (!camera.started()) return fail("the simulated camera did not start: " + camera.error());
        camera_ = &camera;
        // In redirect mode the relay is pointed at the camera's port on loopback.
        test_support::peer_process relay(test_support::peer_program("relay_peer"),
                                         {"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                          std::to_string(camera.port())});
        if (!relay.started()) return fail("the simulated relay did not start: " + relay.error());
        websvc_test::platform platform;
        if (!platform.started()) return fail("the simulated platform did not start");
        // The fixture text is built around the relay's port, and anything but "ok" from the
        // platform stops the run.
        if (platform.control("fixture " + platform_fixture(relay.port())) != "ok")
            return fail("the platform refused its fixture");
        say("peers: platform on 127.0.0.1:" + std::to_string(platform.port()) + ", relay on :" +
            std::to_string(relay.port()) + ", camera on :" + std::to_string(camera.port()));

        sdk_test::login_param login(platform.port());
        login.p.client_model = "demo";
        sdk_server_handle server = nullptr;
        // Sign-in is the only SDK step whose failure ends the run. Later failures are recorded and
        // the road continues with what it has.
        if (!step("sign in as demo", sdk_server_login(&login.p, &server, nullptr, 0))) return r_;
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
        // Without a node, the login is skipped, device stays null and every media step below is
        // left out.
        if (node && step("node login", sdk_device_login_node(node, &relay_only, &device))) {
            sdk_device_get_connect_type(device, &r_.connect_type);
            _DEVICE_INFO info{};
            if (step("device information", sdk_device_get_info(device, &info))) {
                r_.device_name = info.name;
                // The first channel's capacity is copied before every channel entry is released,
                // and that copy is what talk later uses as its format.
                if (info.channel_count > 0 && info.channels[0]) talk_format_ = *info.channels[0];
                for (int i = 0; i < info.channel_count; ++i) sdk_free(info.channels[i]);
            }
            say("logged in to " + std::string(k_camera_sn) + " (path " +
                std::to_string(r_.connect_type) + ", \"" + r_.device_name + "\")");
        }

        // All of these need the logged-in device. play_back_recording must follow live_video,
        // because it reads the recording that live_video wrote.
        if (device) {
            live_video(device);
            play_back_recording();
            listen(device);
            talk(device);
            pan_tilt_zoom(device);
            arming(device);
            remote_playback(device);
        }

        if (step("alarm history", sdk_server_get_alarm_history(server, "2015-08-01T00:00:00",
                                                               "2015-08-31T23:59:59", 0))) {
            sdk_server_get_alarm_count(server, &r_.alarms);
            say(std::to_string(r_.alarms) + " alarm(s) on the first page");
        }
        // Release runs in reverse of acquisition: device, then tree, then the server sign-in.
        if (device) step("device logout", sdk_device_logout(device));
        if (tree) step("tree release", sdk_tree_release(tree));
        step("sign out", sdk_server_logout(server));
        // camera_ is cleared while the local camera it points at still exists.
        camera_ = nullptr;
        return r_;
    }

private:
    // The camera streams its clip as soon as the stream is started; every
    // frame is recorded as it arrives, then decoded here once the stream is
    // closed, the first picture becoming the snapshot.
    void live_video(sdk_device_handle device) {
        r_.recording_path = dir_ + "/recording.qv";
        _LOCAL_RECORD_PARAM rec{};
        std::snprintf(rec.file_name, sizeof rec.file_name, "%s", r_.recording_path.c_str());
        rec.video_fmt = 1;
        rec.video_fps = k_clip_fps;
        rec.video_width = k_clip_width;
        rec.video_height = k_clip_height;
        std::snprintf(rec.device_sn, sizeof rec.device_sn, "%s", k_camera_sn);
        std::snprintf(rec.device_name, sizeof rec.device_name, "%s", r_.device_name.c_str());
        sdk_local_record_handle recorder = nullptr;
        // If the open fails, recorder is null, and live_frames only collects frames without
        // writing them.
        if (!step("local recording", sdk_local_record_open(&rec, &recorder))) recorder = nullptr;

        live_frames received(recorder);
        _OPEN_VIDEO_PARAM param;
        // The whole parameter block is zeroed, so every field not set below is 0.
        std::memset(&param, 0, sizeof param);
        param.video_type = 1;
        param.callback = &live_frames::on_frame;
        param.user = &received;
        sdk_stream_handle stream = nullptr;
        if (step("live video", sdk_video_open(device, &param, &stream))) {
            _OPEN_VIDEO_RES res{};
            if (step("start the live video", sdk_video_start(stream, &res))) {
                // The camera streams the whole clip, so the wait is for k_clip_frames frames.
                r_.frames_sent = k_clip_frames;
                if (!received.wait(static_cast<std::size_t>(r_.frames_sent)))
                    fail("the live video stalled");
                if (received.error()) fail("the live video failed: " + hex(received.error()));
                // A stop failure is recorded, but the close below still runs.
                step("stop the live video", sdk_video_stop(stream));
            }
            // No frame reaches the function once this has returned, so the
            // recorder's close below cannot overlap a write.
            step("close the live video", sdk_video_close(stream));
        }
        // The frames are read only after the close, when no more can arrive.
        const std::vector<std::string> frames = received.frames();
        r_.frames_received = static_cast<int>(frames.size());
        r_.frames_recorded = received.recorded();
        decode(frames);
        say("live video: " + std::to_string(r_.frames_received) + " frames received, " +
            std::to_string(r_.frames_decoded) + " decoded to " + std::to_string(r_.picture_width) +
            "x" + std::to_string(r_.picture_height) + " pictures");
        if (r_.snapshot_bytes > 0)
            say("snapshot of a live frame " + r_.snapshot_path + " (" +
                std::to_string(r_.snapshot_bytes) + " bytes)");
        // The recording is closed only after decoding, once the frame count has been read from
        // live_frames.
        if (recorder) {
            step("close the recording", sdk_local_record_close(recorder));
            say("recording " + r_.recording_path + ": " + std::to_string(r_.frames_recorded) +
                " live frames written");
        }
    }

    void decode(const std::vector<std::string>& frames) {
        sdk_decoder_handle decoder = nullptr;
        if (!step("decoder", sdk_video_decoder_open(1, &decoder))) return;
        for (const std::string& frame : frames) {
            // Each stored frame begins with a _FRAME_INFO header followed by the media. A frame of
            // sizeof(_FRAME_INFO) + 1200 bytes hands 1200 bytes to the decoder.
            const char* media = frame.data() + sizeof(_FRAME_INFO);
            const int length = static_cast<int>(frame.size() - sizeof(_FRAME_INFO));
            sdk_yuv_handle picture = nullptr;
            // A frame that fails to decode yields no picture and is neither counted nor released.
            if (sdk_video_decoder_decode(decoder, media, length, &picture) != 0) continue;
            ++r_.frames_decoded;
            YUV_PICTURE planes{};
            if (sdk_yuv_get_planes(picture, &planes) == 0) {
                // The size reported is that of the last picture whose planes were read.
                r_.picture_width = static_cast<int>(planes.width);
                r_.picture_height = static_cast<int>(planes.height);
            }
            // snapshot fills snapshot_path first, so only the first decoded picture is tried, even
            // if writing it fails.
            if (r_.snapshot_path.empty()) snapshot(picture);
            sdk_yuv_release(picture);
        }
        step("close the decoder", sdk_video_decoder_close(decoder));
    }

    void snapshot(sdk_yuv_handle picture) {
        r_.snapshot_path = dir_ + "/snapshot.bmp";
        sdk_bitmap_handle bitmap = nullptr;
        if (!step("picture to bitmap", sdk_yuv_to_bitmap(picture, k_bitmap_bgr0_1, &bitmap)))
            return;
        // write_bmp returns the bytes written; zero or less counts as a failure.
        r_.snapshot_bytes = write_bmp(r_.snapshot_path, bitmap);
        if (r_.snapshot_bytes <= 0) fail("the snapshot could not be written");
        sdk_bitmap_release(bitmap);
    }

    void play_back_recording() {
        // Nothing was written, so there is nothing to play.
        if (r_.frames_recorded == 0) return;
        _LOCAL_RECORD_PARAM read{};
        std::snprintf(read.file_name, sizeof read.file_name, "%s", r_.recording_path.c_str());
        sdk_local_playback_handle player = nullptr;
        if (!step("open the recording",
                  sdk_local_playback_open(&read, &player, PLAYBACK_MODE_PUSH)))
            return;
        local_frames played;
        step("player receiver",
             sdk_local_playback_set_receiver(player, &local_frames::on_frame, &played));
        step("play", sdk_local_playback_start(player));
        if (!played.wait_end()) fail("the recording did not play to its end");
        step("close the player", sdk_local_playback_close(player));
        r_.frames_played = played.frames();
        // read was zero-initialized, so ver and time_cost print 0 unless the playback open filled
        // them.
        say("played the recording back: " + std::to_string(r_.frames_played) + " frames (v" +
            std::to_string(read.ver) + ", " + std::to_string(read.time_cost) + " ms)");
    }

    // Live sound: the camera is asked for frames once the listener is
    // started; each is decoded to PCM here.
    void listen(sdk_device_handle device) {
        constexpr int k_audio_frames = 10;
        live_frames heard;
        // Channel 0, with live_frames collecting each sound frame.
        _OPEN_AUDIO_PARAM param{0, &live_frames::on_frame, &heard};
        _OPEN_AUDIO_RES res{};
        sdk_stream_handle stream = nullptr;
        if (!step("live sound", sdk_audio_open(device, &param, &res, &stream))) return;
        if (step("start the live sound", sdk_audio_start(stream))) {
            r_.audio_sent = k_audio_frames;
            // The camera sends sound only when told by a line. If the line is refused, the wait is
            // skipped.
            if (!camera_->send_line("audio " + std::to_string(k_audio_frames)))
                fail("the camera took no audio line");
            else if (!heard.wait(k_audio_frames))
                fail("the live sound stalled");
            // The stop runs whether or not all ten frames arrived.
            step("stop the live sound", sdk_audio_stop(stream));
        }
        step("close the live sound", sdk_audio_close(stream));
        const std::vector<std::string> frames = heard.frames();
        r_.audio_received = static_cast<int>(frames.size());
        sdk_audio_codec_handle codec = nullptr;
        if (step("sound decoder", sdk_audio_codec_open(k_audio_alaw, &codec))) {
            for (const std::string& frame : frames) {
                char pcm[2048];
                // length goes in as the buffer's capacity and comes back as the PCM bytes written;
                // only successful decodes add to the total.
                int length = sizeof pcm;
                if (sdk_audio_codec_decode(codec, pcm, &length, frame.data(),
                                           static_cast<int>(frame.size()), res.sample) == 0)
                    r_.audio_pcm_bytes += length;
            }
            sdk_audio_codec_close(codec);
        }
        say("live sound: " + std::to_string(r_.audio_received) + " frames received, " +
            std::to_string(r_.audio_pcm_bytes) + " PCM bytes decoded");
    }

    // Talk in the channel's format; 20 ms of a tone per frame, encoded with
    // G.711 A-law, the simulated camera's own sound.
    void talk(sdk_device_handle device) {
        constexpr int k_talk_frames = 5;
        constexpr int k_samples = 160;
        // If device information failed or listed no channel, talk_format_ is all zeros and the
        // talk opens with those values.
        const _TALK_PARAM param{0, talk_format_.audio_type, talk_format_.audio_sample,
                                talk_format_.audio_channels};
        sdk_stream_handle stream = nullptr;
        if (!step("talk", sdk_talk_open(device, &param, &stream))) return;
        sdk_audio_codec_handle codec = nullptr;
        if (step("talk encoder", sdk_audio_codec_open(k_audio_alaw, &codec))) {
            short pcm[k_samples];
            // This is a sawtooth repeating every 20 samples: i = 0 gives -10000 and i = 19 gives
            // 9000. At 8000 samples a second, 160 samples make 20 ms.
            for (int i = 0; i < k_samples; ++i) pcm[i] = static_cast<short>((i % 20 - 10) * 1000);
            for (int n = 0; n < k_talk_frames; ++n) {
                // The output buffer is twice the sample count, 320 bytes. length goes in as its
                // capacity and comes back as the coded size.
                char coded[k_samples * 2];
                int length = sizeof coded;
                // sizeof pcm is 320 bytes of input, encoded at 8000 samples a second. A failure
                // stops the frame loop.
                if (!step("encode talk", sdk_audio_codec_encode(codec, coded, &length,
                                                                reinterpret_cast<const char*>(pcm),
                                                                sizeof pcm, 8000)))
                    break;
                _FRAME_DATA frame;
                std::memset(&frame, 0, sizeof frame);
                frame.head.source = 4;
                // Timestamps advance by 20 per frame: 0, 20, 40, 60, 80.
                frame.head.time = static_cast<uint64_t>(n) * 20;
                frame.length = static_cast<uint32_t>(length);
                frame.data = coded;
                // Only frames the SDK accepted are counted, and that count is what the camera must
                // log.
                if (step("send talk", sdk_talk_send(stream, &frame))) ++r_.talk_sent;
            }
            sdk_audio_codec_close(codec);
        }
        // The stop's answer comes after every frame sent before it.
        step("stop the talk", sdk_talk_stop(stream));
        step("close the talk", sdk_talk_close(stream));
        // The camera is waited on for as many 0x0302 messages as sends succeeded.
        if (!camera_->wait_received(0x0302, r_.talk_sent))
            fail("the camera did not get every talk frame");
        r_.talk_at_camera = static_cast<int>(camera_->received(0x0302).size());
        say("talk: " + std::to_string(r_.talk_sent) + " frames sent, " +
            std::to_string(r_.talk_at_camera) + " reached the camera");
    }

    // The pad's steps go out without waiting for the camera.
    void pan_tilt_zoom(sdk_device_handle device) {
        // Two steps, directions 1 and 2, each sent on channel 0 with speed 4.
        const int directions[] = {1, 2};
        for (int direction : directions)
            if (step("pan-tilt-zoom", sdk_device_ptz_control(device, 0, direction, 4)))
                ++r_.ptz_sent;
        // The sends do not wait for the camera, so the camera's log is waited on here.
        if (!camera_->wait_received(0x0401, r_.ptz_sent))
            fail("the camera did not get every pan-tilt-zoom step");
        r_.ptz_at_camera = static_cast<int>(camera_->received(0x0401).size());
        say("pan-tilt-zoom: " + std::to_string(r_.ptz_sent) + " steps sent, " +
            std::to_string(r_.ptz_at_camera) + " reached the camera");
    }

    void arming(sdk_device_handle device) {
        // The area query fills areas_armed directly.
        step("area information", sdk_device_get_area_info(device, &r_.areas_armed));
        step("arm", sdk_device_arm(device, 1, nullptr));
        step("disarm", sdk_device_disarm(device, 1, nullptr));
        // This counts the 0x1201 and 0x1202 messages the camera has logged once disarm returns.
        r_.arming_at_camera =
            static_cast<int>(camera_->received(0x1201).size() + camera_->received(0x1202).size());
        say(std::string("areas ") + (r_.areas_armed ? "armed" : "not armed") +
            "; area 1 armed and disarmed");
    }

    void remote_playback(sdk_device_handle device) {
        _RECORD_QUERY_PARAM query;
        // Zeroing the query leaves every field not set below at 0.
        std::memset(&query, 0, sizeof query);
        query.record_type = 0xFF;
        query.search_mode = 1;
        std::snprintf(query.start_time, sizeof query.start_time, "2015-08-20 00:00:00");
        std::snprintf(query.end_time, sizeof query.end_time, "2015-08-20 23:59:59");
        sdk_record_query_handle found = nullptr;
        if (!step("record search", sdk_record_query(device, &query, &found))) return;
        _RECORD_FILE_INFO info;
        while (sdk_record_query_next(found, &info) == 0) {
            // Every match is counted, but only the first file's name is kept for playback.
            if (r_.records_found++ == 0) r_.record_played = info.file_name;
        }
        step("close the search", sdk_record_query_close(found));
        say(std::to_string(r_.records_found) + " recording(s) on the camera");
        // Without a found file there is no playback.
        if (r_.record_played.empty()) return;

        remote_frames played;
        _PLAYBACK_PARAM param;
        std::memset(&param, 0, sizeof param);
        param.play_mode = 1;
        std::snprintf(param.file_name, sizeof param.file_name, "%s", r_.record_played.c_str());
        param.callback = &remote_frames::on_frame;
        param.user = &played;
        _PLAYBACK_RES res{};
        sdk_stream_handle stream = nullptr;
        if (!step("remote playback", sdk_playback_open(device, &param, &res, &stream))) return;
        // The camera sends the whole file, then its end.
        if (!camera_->send_line("playback " + std::to_string(k_camera_recording_frames)))
            fail("the camera took no playback line");
        else if (!played.wait_end())
            fail("the remote playback stalled");
        // The error is checked even after a stall, so both failures can be recorded.
        if (played.error()) fail("the remote playback failed: " + hex(played.error()));
        step("close the remote playback", sdk_playback_close(stream));
        r_.playback_frames = played.frames();
        r_.playback_ended = played.ended();
        say("played " + r_.record_played + " from the camera: " +
            std::to_string(r_.playback_frames) + " frames (" + std::to_string(res.continuous_time) +
            " s)" + (r_.playback_ended ? ", to the end of the file" : ""));
    }

    // Sixteen bytes hold "0x" plus at most eight hex digits and the terminator: 26 becomes "0x1a".
    static std::string hex(unsigned code) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", code);
        return text;
    }
    // A nonzero code becomes a failure of the form "what answered 0x...". For example, -1 shows as
    // 0xffffffff.
    bool step(const std::string& what, int rc) {
        if (rc == 0) return true;
        fail(what + " answered " + hex(static_cast<unsigned>(rc)));
        return false;
    }
    // It returns a copy of the report so far, which lets run write return fail(...).
    report_t fail(const std::string& why) {
        r_.failures.push_back(why);
        out_ << "run: FAILED: " << why << "\n";
        return r_;
    }
    void say(const std::string& line) { out_ << "run: " << line << "\n"; }

    std::string dir_;
    std::ostream& out_;
    report_t r_;
    // Set by run to its local camera and cleared before run's normal return.
    session_test::device_peer* camera_ = nullptr;
    // Zero until device information supplies the first channel's format.
    _CHANNEL_CAPACITY talk_format_{};
};

}  // namespace road
