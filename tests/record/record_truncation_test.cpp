#include <gtest/gtest.h>

#include <set>

#include "record/support/read_helpers.h"
#include "record/support/record_files.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

// A recording cut short by a crash or power loss: the provisional header, the
// records written so far, and possibly part of the next one.
class Truncated : public ::testing::Test {
protected:
    void SetUp() override {
        frames = stream(3000000, 7000, 25, true);
        make_recording(whole, frames, false);
        image = read_file(whole);
        // Record boundaries, from the records' own lengths.
        for (size_t at = 224; at < image.size();) {
            ends.push_back(at);
            at += 16 + (u32_at(image, at + 12) + 3) / 4 * 4;
        }
        ends.push_back(image.size());
        all = expected_frames(frames);
    }

    // The frames a reader must return for the file cut at size: every record
    // that is whole.
    std::vector<seen_frame> whole_frames(size_t size) const {
        std::vector<seen_frame> out;
        for (size_t i = 0; i + 1 < ends.size() && ends[i + 1] <= size; ++i) out.push_back(all[i]);
        return out;
    }

    temp_dir dir;
    std::string whole = dir.file("whole.qvv");
    std::string cut = dir.file("cut.qvv");
    std::vector<frame_spec> frames;
    bytes_t image;
    std::vector<size_t> ends;
    std::vector<seen_frame> all;
};

TEST_F(Truncated, UnfinishedRecordingPlaysToItsLastCompleteFrame) {
    std::set<size_t> sizes;
    for (size_t e : ends)
        for (int d : {-17, -4, -1, 0, 1, 3, 16, 20})
            if (static_cast<int64_t>(e) + d > 0) sizes.insert(e + d);
    for (size_t s = 0; s < image.size(); s += 997) sizes.insert(s);
    int played = 0;
    for (size_t size : sizes) {
        if (size > image.size()) continue;
        write_file(cut, bytes_t(image.begin(), image.begin() + size));
        const std::vector<seen_frame> want = whole_frames(size);
        record_file_info info{};
        int code = 0;
        auto r = open_record_reader(cut.c_str(), &info, &code);
        // Nothing to play until two frames span some time, as for a
        // finished file whose start equals its end.
        if (want.size() < 2 || want.back().time == 0 || size < 224) {
            EXPECT_EQ(r, nullptr) << size;
            EXPECT_NE(code, 0) << size;
            continue;
        }
        ASSERT_NE(r, nullptr) << size << " frames " << want.size() << " code " << std::hex << code;
        ++played;
        EXPECT_EQ(info.duration, want.back().time) << size;
        EXPECT_EQ(read_to_end(*r), want) << size;
        // Seeking and walking back work on the rebuilt index.
        ASSERT_TRUE(r->seek(100));
        seen_frame f{};
        ASSERT_TRUE(next(*r, &f)) << size;
        EXPECT_EQ(f.kind, 1) << size;
        while (next(*r, &f)) {
        }
        ASSERT_TRUE(prev(*r, &f)) << size;
        EXPECT_NE(f.kind, 2) << size;
    }
    EXPECT_GT(played, 100);
}

TEST_F(Truncated, CrashBetweenIndexAndHeaderKeepsTheIndexOutOfTheFrames) {
    make_recording(whole, frames, true);
    bytes_t finished = read_file(whole);
    // The header as it was before the finishing rewrite.
    std::copy(image.begin(), image.begin() + 224, finished.begin());
    write_file(cut, finished);
    auto r = open_reader(cut);
    ASSERT_TRUE(r);
    EXPECT_EQ(read_to_end(*r), expected_frames(frames));
}

TEST_F(Truncated, ZeroFilledTailAfterPowerLossEndsTheFrames) {
    bytes_t padded = image;
    padded.resize(image.size() + 8192, 0);
    write_file(cut, padded);
    auto r = open_reader(cut);
    ASSERT_TRUE(r);
    EXPECT_EQ(read_to_end(*r), expected_frames(frames));
}

TEST_F(Truncated, DamagedRecordEndsTheRecoveredFrames) {
    bytes_t damaged = image;
    const size_t victim = 40;
    put_u32(damaged, ends[victim], 0x12345678);  // a type no writer produces
    write_file(cut, damaged);
    auto r = open_reader(cut);
    ASSERT_TRUE(r);
    EXPECT_EQ(read_to_end(*r), whole_frames(ends[victim]));
}

}  // namespace
