// The end-to-end road through the call interface, once, with every step
// checked.

#include "e2e/road.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace {

long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(Road, SignInToSignOut) {
    char dir[] = "/tmp/qv_road_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::ostringstream out;
    const road::report_t r = road::road_t(dir, out).run();
    EXPECT_TRUE(r.ok()) << out.str();
    EXPECT_EQ(r.devices, 1);
    EXPECT_EQ(r.connect_type, 3u);  // through the platform's relay

    // Every live frame the camera sent reached the frame function, was
    // recorded as it came, and decodes: the clip starts with a key frame.
    EXPECT_EQ(r.frames_sent, road::k_clip_frames);
    EXPECT_EQ(r.frames_received, r.frames_sent);
    EXPECT_EQ(r.frames_decoded, r.frames_received);
    EXPECT_EQ(r.picture_width, road::k_clip_width);
    EXPECT_EQ(r.picture_height, road::k_clip_height);
    EXPECT_EQ(r.snapshot_bytes, 14 + 40 + road::k_clip_width * road::k_clip_height * 4);
    EXPECT_EQ(file_size(r.snapshot_path), r.snapshot_bytes);
    EXPECT_EQ(r.frames_recorded, r.frames_received);
    EXPECT_EQ(r.frames_played, r.frames_recorded);

    EXPECT_EQ(r.audio_sent, 10);
    EXPECT_EQ(r.audio_received, r.audio_sent);
    EXPECT_EQ(r.audio_pcm_bytes, r.audio_received * 320);  // 160 A-law bytes each
    EXPECT_EQ(r.talk_sent, 5);
    EXPECT_EQ(r.talk_at_camera, r.talk_sent);
    EXPECT_EQ(r.ptz_sent, 2);
    EXPECT_EQ(r.ptz_at_camera, r.ptz_sent);
    EXPECT_TRUE(r.areas_armed);
    EXPECT_EQ(r.arming_at_camera, 2);

    EXPECT_EQ(r.records_found, 1);
    EXPECT_EQ(r.record_played, road::k_camera_recording);
    EXPECT_EQ(r.playback_frames, road::k_camera_recording_frames);
    EXPECT_TRUE(r.playback_ended);
    EXPECT_EQ(r.alarms, 3);

    // Nothing secret reaches what the road prints.
    EXPECT_EQ(out.str().find("secret"), std::string::npos);
    EXPECT_EQ(out.str().find("key1"), std::string::npos);
    std::remove(r.snapshot_path.c_str());
    std::remove(r.recording_path.c_str());
    ::rmdir(dir);
}

}  // namespace
