// The end-to-end road through the call interface, once, with every step
// checked.

#include "e2e/road.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace {

TEST(Road, SignInToSignOut) {
    char dir[] = "/tmp/qv_road_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::ostringstream out;
    const road::report_t r = road::road_t(dir, out).run();
    EXPECT_TRUE(r.ok()) << out.str();
    EXPECT_EQ(r.devices, 1);
    EXPECT_EQ(r.connect_type, 3u);  // through the platform's relay
    EXPECT_GE(r.frames_decoded, r.frames_made - 2);
    EXPECT_GT(r.snapshot_bytes, 320 * 240 * 4);
    EXPECT_EQ(r.frames_recorded, r.frames_made);
    EXPECT_EQ(r.frames_played, r.frames_recorded);
    EXPECT_EQ(r.alarms, 3);
    struct stat st {};
    EXPECT_EQ(::stat(r.snapshot_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, r.snapshot_bytes);
    // Nothing secret reaches what the road prints.
    EXPECT_EQ(out.str().find("secret"), std::string::npos);
    EXPECT_EQ(out.str().find("key1"), std::string::npos);
    std::remove(r.snapshot_path.c_str());
    std::remove(r.recording_path.c_str());
    ::rmdir(dir);
}

}  // namespace
