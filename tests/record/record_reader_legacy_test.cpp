/*
 * Tests the reader for version 1 and 2 files, which legacy_file builds byte by byte. The files are
 * opened either through open_reader or directly through playback_manage_v2_t. The checks cover how
 * the duration is found (header times, then header seconds, then a scan of the frames), which
 * frame types come back with their stream times, how an end block bounds the frame data, and how
 * seek and backward reading land on video frames. Each test gets a fresh fixture, so every row
 * rewrites old.qvv in that test's own temp_dir before reopening it.
 */
#include <gtest/gtest.h>

#include "record/support/read_helpers.h"
#include "record/support/record_files.h"
#include "utility/playback_manage_legacy.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

class ReaderLegacy : public ::testing::Test {
protected:
    // dir is declared before path, so it is built first; path's initialiser calls dir.file and
    // would use an unbuilt object if the order were swapped.
    temp_dir dir;
    std::string path = dir.file("old.qvv");
};

// Video every 40 ms from stream time t0 with a key frame every ten frames.
void add_stream(legacy_file& f, uint64_t t0, uint64_t ms) {
    // Example: with ms = 4000 this adds 101 frames at t0, t0+40 … t0+4000. Frames where t/40 is 0,
    // 10, 20 … get type 1, and the rest get type 0.
    for (uint64_t t = 0; t <= ms; t += 40) f.add_video((t / 40) % 10 == 0 ? 1 : 0, t0 + t);
}

TEST_F(ReaderLegacy, Version2DurationFromTimesThenSecondsThenTheScan) {
    struct row {
        const char* what;
        uint64_t start, end;
        uint32_t seconds;
        uint64_t duration;
    };
    // Example: the first row gives 61000 − 1000 = 60000. Equal start and end times fall back to
    // the header seconds, so 3 s becomes 3000 ms. With neither source set, the scan over 4000 ms
    // of video gives 4000.
    const row rows[] = {
        {"binary times", 1000, 61000, 7, 60000},
        {"no times, header seconds", 0, 0, 12, 12000},
        {"end not after start, header seconds", 5000, 5000, 3, 3000},
        {"nothing in the header: scanned", 0, 0, 0, 4000},
    };
    for (const row& rw : rows) {
        legacy_file f(2);
        f.set_times(rw.start, rw.end);
        f.set_seconds(rw.seconds);
        add_stream(f, 900000, 4000);
        // The scanned row still expects 4000, not 4010, so this trailing audio frame must not
        // lengthen the scanned duration.
        f.add(2, 904010, bytes_t(30, 0x90));  // audio after the last video frame
        f.save(path);
        record_file_info info{};
        auto r = open_reader(path, &info);
        ASSERT_TRUE(r) << rw.what;
        EXPECT_EQ(info.version, 2u);
        EXPECT_EQ(info.duration, rw.duration) << rw.what;
        EXPECT_EQ(info.video_format, 100u);
        EXPECT_EQ(info.video_frame_rate, 101u);
        EXPECT_EQ(info.video_width, 102u);
        EXPECT_EQ(info.audio_sample_rate, 106u);
        EXPECT_STREQ(info.serial, "SN-V2");
        EXPECT_STREQ(info.name, "old camera");
    }
}

TEST_F(ReaderLegacy, FramesKeepTheirTypesAndStreamTimes) {
    legacy_file f(2);
    f.set_seconds(1);
    f.add_video(1, 500000);
    f.add(2, 500020, bytes_t(17, 0x91));
    f.add(9, 500030, bytes_t(5, 0x92));
    // Type 4 is dropped while type 9 passes, so four of the five added frames come back.
    f.add(4, 500035, bytes_t(8, 0x93));  // unknown: skipped
    f.add_video(0, 500040);
    f.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->base_time(), 500000u);
    const std::vector<seen_frame> got = read_to_end(*r);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (seen_frame{1, 500000, 200}));
    EXPECT_EQ(got[1], (seen_frame{2, 500020, 17}));
    EXPECT_EQ(got[2], (seen_frame{9, 500030, 5}));
    EXPECT_EQ(got[3], (seen_frame{0, 500040, 200}));
}

TEST_F(ReaderLegacy, EndBlockSetsTheDataEnd) {
    legacy_file f(2);
    f.set_seconds(10);
    add_stream(f, 1000, 800);
    // The byte size after the first stream is the offset the end block marks as the data end.
    const size_t data_end = f.size();
    add_stream(f, 5000, 400);  // behind the marked end: not frames
    f.add_end_block(static_cast<uint32_t>(data_end));
    f.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    const std::vector<seen_frame> got = read_to_end(*r);
    // 800 ms at 40 ms steps gives 21 frames, 1000 … 1800; the second stream starting at 5000 is
    // never returned.
    ASSERT_EQ(got.size(), 21u);
    EXPECT_EQ(got.back().time, 1800u);
}

TEST_F(ReaderLegacy, EndBlockOffsetsOutsideTheFramesAreRefused) {
    struct row {
        const char* what;
        bool qvv;
        // Zero and negative values are added to the file size at the time of writing, so 0 points
        // at the file's end and -20 points inside the end block.
        int64_t value;  // relative to the file size when negative
        int code;
    };
    const row rows[] = {
        {"qvv, offset at the file size", true, 0, k_util_err_short},
        {"qvv, offset inside the block", true, -20, k_util_err_short},
        {"qvv, offset before the header end", true, 100, k_util_err_short},
    };
    for (const row& rw : rows) {
        legacy_file f(2);
        f.set_seconds(5);
        add_stream(f, 1000, 400);
        // The block is added with 0, and the put_u32 below then overwrites the file's last four
        // bytes with the row's offset.
        f.add_end_block(0);
        const uint32_t value =
            static_cast<uint32_t>(rw.value <= 0 ? f.size() + rw.value : rw.value);
        put_u32(f.bytes(), f.size() - 4, value);
        f.save(path);
        playback_manage_v2_t r;
        record_file_info info{};
        // playback_manage_v2_t is used directly so that the version's own error code is seen,
        // k_util_err_short for every row.
        EXPECT_EQ(r.open(path.c_str(), &info), rw.code) << rw.what;
    }
    // Without "qvv" the last four bytes are frame data, whatever they hold.
    legacy_file f(2);
    f.set_seconds(5);
    add_stream(f, 1000, 400);
    // Eleven video frames from 1000 to 1400 plus this audio frame make the 12 frames expected.
    f.add(2, 1420, bytes_t{0x80, 0xff, 0xff, 0xff, 0xff});
    f.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(read_to_end(*r).size(), 12u);
}

TEST_F(ReaderLegacy, Version1ReadsTextTimesWhenTheyMatchTheWholePattern) {
    struct row {
        const char* start;
        const char* end;
        uint64_t duration;
    };
    const row rows[] = {
        {"2015-06-01 08:05:09", "2015-06-01 08:06:19", 70000},
        {"2015-06-01 8:05:09", "2015-06-01 08:06:19", 9000},   // one-digit hour
        {"2015-06-01 08:05:09", "2015-06-01 08:05:09", 9000},  // not later
        {"2015-06-01 08:05:09 ", "2015-06-01 08:06:19", 9000},
        {"2015-06-01\t08:05:09", "2015-06-01 08:06:19", 70000},
    };
    for (const row& rw : rows) {
        legacy_file f(1);
        f.set_texts(rw.start, rw.end);
        f.set_seconds(9);
        add_stream(f, 70000, 1000);
        f.save(path);
        record_file_info info{};
        auto r = open_reader(path, &info);
        ASSERT_TRUE(r) << rw.start;
        EXPECT_EQ(info.version, 1u);
        EXPECT_EQ(info.duration, rw.duration) << rw.start;
        EXPECT_STREQ(info.serial, "SN-V1");
        EXPECT_STREQ(info.name, "old camera");
        const std::vector<seen_frame> got = read_to_end(*r);
        // 1000 ms of video at 40 ms steps is 26 frames, whichever source gave the duration.
        ASSERT_EQ(got.size(), 26u);
        // The second frame reports its stream time, 70000 plus 40.
        EXPECT_EQ(got[1], (seen_frame{0, 70040, 200}));
    }
}

TEST_F(ReaderLegacy, Version1ScanMeasuresWrappedThirtyTwoBitTimes) {
    legacy_file f(1);
    // Example: 0xFFFFFF00u + 0x300 is computed in 32-bit unsigned arithmetic and wraps to 0x200.
    // The scan must take the difference modulo 2^32 to get 0x300.
    f.add_video(1, 0xFFFFFF00u);
    f.add_video(0, 0xFFFFFF00u + 0x300);  // wraps past 2^32
    f.save(path);
    record_file_info info{};
    auto r = open_reader(path, &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.duration, 0x300u);
}

TEST_F(ReaderLegacy, NoDurationAnywhereIsRefused) {
    legacy_file f(2);
    // With no header times, no seconds and no video frames, none of the three sources gives a
    // duration.
    f.add(2, 100, bytes_t(20, 0x90));  // audio only: nothing for the scan to find
    f.add(2, 140, bytes_t(20, 0x90));
    f.save(path);
    record_file_info info{};
    int code = 0;
    EXPECT_EQ(open_record_reader(path.c_str(), &info, &code), nullptr);
    EXPECT_EQ(code, k_util_err_not_record);
}

TEST_F(ReaderLegacy, SeekResynchronisesOnAVideoFrameBehindAnyMediaHead) {
    for (int version : {1, 2}) {
        for (bool media_head : {false, true}) {
            // SCOPED_TRACE labels each failure with its version and media-head combination, since
            // all four runs share one body.
            SCOPED_TRACE(testing::Message()
                         << "version " << version << " media head " << media_head);
            legacy_file f(version);
            f.set_seconds(4);
            for (uint64_t t = 0; t <= 4000; t += 40) {
                // Every video frame is followed 20 ms later by an audio frame, so seeking must
                // step past audio to land on video; key frames fall every 400 ms.
                f.add_video((t / 40) % 10 == 0 ? 1 : 0, 10000 + t, 200, media_head);
                f.add(2, 10000 + t + 20, bytes_t(25, 0x95));
            }
            f.save(path);
            auto r = open_reader(path);
            ASSERT_TRUE(r);
            // A media head adds 16 bytes to the length reported for each video frame.
            const int32_t length = media_head ? 216 : 200;
            seen_frame got{};
            // Seek takes a percentage. 50 percent of a 4000 ms stream from 10000 should land near
            // 12000; the 200 ms tolerance allows for resynchronising on a nearby video frame.
            ASSERT_TRUE(r->seek(50));
            ASSERT_TRUE(next(*r, &got));
            EXPECT_LE(got.kind, 1);
            EXPECT_NEAR(static_cast<double>(got.time), 12000.0, 200.0);
            ASSERT_TRUE(r->seek(0));
            ASSERT_TRUE(next(*r, &got));
            EXPECT_EQ(got.time, 10000u);
            // 100 percent lands on the last video frame at 14000, while 101 is refused.
            ASSERT_TRUE(r->seek(100));
            ASSERT_TRUE(next(*r, &got));
            EXPECT_EQ(got.time, 14000u);
            EXPECT_FALSE(r->seek(101));
            // read_prev from the end returns the video frames newest first.
            while (next(*r, &got)) {
            }
            // After reading to the end, prev skips the trailing audio and returns the last video
            // frame, then the one 40 ms earlier.
            ASSERT_TRUE(prev(*r, &got));
            EXPECT_EQ(got, (seen_frame{1, 14000, length}));
            ASSERT_TRUE(prev(*r, &got));
            EXPECT_EQ(got, (seen_frame{0, 13960, length}));
        }
    }
}

TEST_F(ReaderLegacy, SeekWithNoFrameBeforeTheTargetPlaysFromTheFirst) {
    legacy_file f(2);
    f.set_seconds(1);
    // No frame lies before the 10 percent target, so reading is expected to resume at the first
    // frame of the file, this audio frame at 100.
    f.add(2, 100, bytes_t(4000, 0x90));  // a long audio frame first
    f.add_video(1, 200);
    f.add_video(0, 240);
    f.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->seek(10));
    seen_frame got{};
    ASSERT_TRUE(next(*r, &got));
    EXPECT_EQ(got.time, 100u);
}

}  // namespace
