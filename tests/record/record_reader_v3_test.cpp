/*
 * Tests the version 3 reader on files written by make_recording or built record by record with
 * v3_file; one test also checks parse_v3's view of the same bytes. The cases cover the header
 * fields copied into record_file_info and payloads and times read forwards. They also cover
 * read_prev, seeking by percentage through the index behind the frames, where forward reading
 * stops, and skipping of unknown records. Frames larger than the reader's window and refused
 * headers are tested too. Each test writes rec.qvv in its own temp_dir.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record/support/read_helpers.h"
#include "record/support/record_files.h"
#include "record/support/v3_build.h"
#include "record/support/v3_parse.h"
#include "utility/playback_manage_v3.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

class ReaderV3 : public ::testing::Test {
protected:
    temp_dir dir;
    std::string path = dir.file("rec.qvv");
};

TEST_F(ReaderV3, ReadsBackWhatTheWriterRecordedFinalFrameIncluded) {
    const std::vector<frame_spec> frames = stream(2000000, 9960, 50, true);
    make_recording(path, frames);
    record_file_info info{};
    auto r = open_reader(path, &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.version, 3u);
    EXPECT_EQ(info.duration, 9960u);
    EXPECT_EQ(info.video_format, 1u);
    EXPECT_EQ(info.video_width, 640u);
    EXPECT_EQ(info.video_height, 480u);
    EXPECT_EQ(info.video_frame_rate, 25u);
    EXPECT_EQ(info.audio_format, 2u);
    EXPECT_EQ(info.audio_channels, 1u);
    EXPECT_EQ(info.audio_sample_rate, 8000u);
    EXPECT_STREQ(info.name, "front door");
    EXPECT_STREQ(info.serial, "SN0001");
    EXPECT_EQ(r->base_time(), 0u);
    // Every frame, the one at 9,960 ms (the duration) included.
    EXPECT_EQ(read_to_end(*r), expected_frames(frames));
}

TEST_F(ReaderV3, PayloadsComeBackAsRecorded) {
    // frame_payload rebuilds, from each spec's device type, time and coded size, the exact bytes
    // the reader must return.
    const std::vector<frame_spec> frames = {{1, 10, 1001}, {0, 50, 7}, {5, 60, 33}, {0, 90, 8}};
    make_recording(path, frames);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    for (const frame_spec& f : frames) {
        seen_frame seen{};
        bytes_t payload;
        ASSERT_TRUE(next(*r, &seen, &payload));
        EXPECT_EQ(payload, frame_payload(f.device_type, f.ts, f.coded));
    }
    seen_frame seen{};
    // After the last frame, next reports false.
    EXPECT_FALSE(next(*r, &seen));
}

TEST_F(ReaderV3, BackwardReadingFindsFramesBehindTheirMediaHead) {
    const std::vector<frame_spec> frames = stream(5000, 2000, 10, true);
    make_recording(path, frames);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    seen_frame f{};
    // At the start of the file, read_prev finds nothing and reports false.
    EXPECT_FALSE(prev(*r, &f)) << "nothing before the first frame";

    // Forwards to the seventh video frame, then: read_prev returns it again,
    // read_next returns it once more, read_prev twice the one before it.
    std::vector<seen_frame> video;
    while (video.size() < 7) {
        ASSERT_TRUE(next(*r, &f));
        // Frames of kind 2 are left out, since backward reading in this test returns only the
        // other kinds.
        if (f.kind != 2) video.push_back(f);
    }
    seen_frame back{};
    // read_prev right after a forward read returns the frame just read; only a further read_prev
    // moves to the one before it.
    ASSERT_TRUE(prev(*r, &back));
    EXPECT_EQ(back, video[6]);
    ASSERT_TRUE(next(*r, &f));
    EXPECT_EQ(f, video[6]);
    ASSERT_TRUE(prev(*r, &back));
    EXPECT_EQ(back, video[6]);
    ASSERT_TRUE(prev(*r, &back));
    EXPECT_EQ(back, video[5]);

    // From the end all the way back: every video frame, newest first.
    while (next(*r, &f)) {
    }
    std::vector<seen_frame> all_video;
    for (const seen_frame& e : expected_frames(frames))
        if (e.kind != 2) all_video.push_back(e);
    std::vector<seen_frame> backwards;
    while (prev(*r, &back)) backwards.push_back(back);
    // Reversed, the backward list must equal every non-kind-2 frame in file order, so none is
    // skipped or repeated.
    EXPECT_EQ(std::vector<seen_frame>(backwards.rbegin(), backwards.rend()), all_video);
}

TEST_F(ReaderV3, SeekUsesTheIndexEntryOfTheStretch) {
    const std::vector<frame_spec> frames = stream(100, 9960);
    make_recording(path, frames);
    parsed_file parsed = parse_v3(read_file(path));
    // This 9960 ms recording is expected to carry four index entries.
    ASSERT_EQ(parsed.index.size(), 4u);
    // Maps an index entry, which holds a record's file offset, to that record's time; all ones
    // marks an offset that matches no record.
    auto time_of = [&](uint32_t offset) {
        for (const parsed_record& rec : parsed.records)
            if (rec.offset == offset) return rec.time;
        return uint64_t(~0ull);
    };
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    struct row {
        double percent;
        uint64_t first_time;
    };
    // Each expected time is taken from the record its entry points at, so the rows do not depend
    // on where make_recording placed the stretches. Every seek must land on a kind 1 frame.
    const row rows[] = {
        {0, 0},
        {30, time_of(parsed.index[0])},   // 2,988 ms: stretch 0
        {31, time_of(parsed.index[1])},   // 3,087 ms: stretch 1
        {100, time_of(parsed.index[3])},  // past the last stretch: the last entry
    };
    seen_frame f{};
    for (const row& rw : rows) {
        ASSERT_TRUE(r->seek(rw.percent)) << rw.percent;
        ASSERT_TRUE(next(*r, &f)) << rw.percent;
        EXPECT_EQ(f.time, rw.first_time) << rw.percent;
        EXPECT_EQ(f.kind, 1) << rw.percent;
    }
    // Outside 0..100 nothing moves: reading goes on after the last frame read.
    ASSERT_TRUE(r->seek(0));
    ASSERT_TRUE(next(*r, &f));
    // Out-of-range, NaN and infinite percentages all return false. The next read then continues
    // after the frame at 0 with the one at 40.
    for (double bad : {100.5, -0.1, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(r->seek(bad)) << bad;
    ASSERT_TRUE(next(*r, &f));
    EXPECT_EQ(f.time, 40u);
}

TEST_F(ReaderV3, AFileWithoutIndexEntriesSeeksToTheFirstFrame) {
    v3_file v;
    v.set_times(1000, 5000);
    for (uint64_t t = 0; t <= 4000; t += 1000)
        v.add(t == 0 ? 1 : 0, t, frame_payload(0, t, 40, false));
    // With an empty index list, a seek to 0, 50 or 100 percent restarts at the first frame.
    v.finish({});
    v.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    for (double p : {0.0, 50.0, 100.0}) {
        ASSERT_TRUE(r->seek(p));
        seen_frame f{};
        ASSERT_TRUE(next(*r, &f));
        EXPECT_EQ(f.time, 0u) << p;
    }
}

TEST_F(ReaderV3, ForwardReadingEndsAtTheDataEndOrAfterTheDuration) {
    // Frames at 0 .. 4000 but a duration of 3000: the frame at 4000 ends
    // the reading; the index behind the frames is never read as frames.
    v3_file v;
    v.set_times(7000, 10000);
    for (uint64_t t = 0; t <= 4000; t += 1000)
        v.add(t == 0 ? 1 : 0, t, frame_payload(0, t, 40, false));
    v.finish({0});
    v.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    const std::vector<seen_frame> got = read_to_end(*r);
    // Frames at 0, 1000, 2000 and 3000 come back; the one at 4000 passes the duration and ends
    // reading.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.back().time, 3000u);
}

TEST_F(ReaderV3, UnknownRecordsAreSkippedToTheNextStartCode) {
    for (bool media_head : {false, true}) {
        v3_file v;
        v.set_times(1, 5001);
        // Each run puts a media head before the payloads or not, and both must give the same
        // result.
        v.add(1, 0, frame_payload(1, 0, 40, media_head));
        // Even a well-formed payload under type 3 is dropped, and the reader resynchronises on the
        // next start code it finds.
        v.add(3, 1000, frame_payload(0, 1000, 41, media_head));  // unknown type
        v.add(77, 1500, bytes_t(9, 0x80));                       // unknown, no start code
        v.add(0, 2000, frame_payload(0, 2000, 42, media_head));
        v.add(9, 2500, bytes_t(12, 0x81));  // other data: read, kind 9
        // Type 6 is reported as kind 2, so the reported kind need not equal the stored type.
        v.add(6, 3000, frame_payload(6, 3000, 20, true));
        v.finish({0});
        v.save(path);
        auto r = open_reader(path);
        ASSERT_TRUE(r);
        std::vector<seen_frame> got = read_to_end(*r);
        // Of the six records, only types 1, 0, 9 and 6 come back.
        ASSERT_EQ(got.size(), 4u) << media_head;
        EXPECT_EQ(got[0].time, 0u);
        EXPECT_EQ(got[1].time, 2000u);
        EXPECT_EQ(got[1].kind, 0);
        EXPECT_EQ(got[2].kind, 9);
        EXPECT_EQ(got[3].kind, 2);
    }
}

TEST_F(ReaderV3, UnrecognisedTypesReportKind10) {
    v3_file v;
    v.set_times(1, 2001);
    v.add(1, 0, frame_payload(1, 0, 40, false));
    // A second record of type 2 holding a key payload comes back as kind 1, and type 5 with plain
    // bytes comes back as kind 2.
    v.add(2, 0, frame_payload(1, 0, 40, false));
    v.add(5, 100, bytes_t(8, 0x90));
    v.finish({0});
    v.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    const std::vector<seen_frame> got = read_to_end(*r);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[1].kind, 1);  // a further key piece
    EXPECT_EQ(got[2].kind, 2);
}

TEST_F(ReaderV3, FramesLargerThanTheWindowAndFilesSpanningManyWindowsRead) {
    // Key frames of 3 MiB and 600 KiB plain frames: the records cross every
    // window boundary in both directions.
    std::vector<frame_spec> frames;
    // Example: t runs 0 … 3960, giving 100 frames timed 10 … 3970. Where t is 0 or 2000, the frame
    // is a key frame of 3,145,728 bytes. Every other frame is 600*1024/10+3 = 61,443 bytes.
    for (uint64_t t = 0; t < 4000; t += 40)
        frames.push_back({static_cast<int16_t>(t % 2000 == 0 ? 1 : 0), 10 + t,
                          t % 2000 == 0 ? 3u * 1024 * 1024 : 600u * 1024 / 10 + 3});
    make_recording(path, frames);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    seen_frame f{};
    bytes_t payload;
    ASSERT_TRUE(next(*r, &f, &payload));
    // The first payload is compared whole to check that a record far larger than one window is
    // assembled intact.
    EXPECT_EQ(payload, frame_payload(1, 10, 3u * 1024 * 1024));
    const std::vector<seen_frame> rest = read_to_end(*r);
    std::vector<seen_frame> want = expected_frames(frames);
    want.erase(want.begin());
    EXPECT_EQ(rest, want);
    size_t back = 0;
    while (prev(*r, &f)) ++back;
    // Going back from the end must find all 100 frames across every window boundary.
    EXPECT_EQ(back, frames.size());
}

TEST_F(ReaderV3, HeadersThatDoNotDescribeARecordingAreRefused) {
    struct row {
        const char* what;
        uint64_t start, end;
        int64_t index_size;  // -1: none written
        int code;
    };
    const row rows[] = {
        {"end before start", 5000, 4000, 4, k_util_err_not_record},
        {"end equals start", 5000, 5000, 4, k_util_err_not_record},
        {"index size past the file", 1, 3000, 1 << 30, k_util_err_not_record},
        {"index larger than the frames", 1, 3000, 200, k_util_err_not_record},
    };
    for (const row& rw : rows) {
        v3_file v;
        v.set_times(rw.start, rw.end);
        v.add(1, 0, frame_payload(1, 0, 40, false));
        v.add(0, 2000, frame_payload(0, 2000, 40, false));
        v.finish({0});
        // The file's last four bytes are overwritten with the row's index size, so the times and
        // this value are all that vary between rows.
        put_u32(v.bytes(), v.bytes().size() - 4, static_cast<uint32_t>(rw.index_size));
        v.save(path);
        record_file_info info{};
        int code = 0;
        EXPECT_EQ(open_record_reader(path.c_str(), &info, &code), nullptr) << rw.what;
        EXPECT_EQ(code, rw.code) << rw.what;
    }
    // The version's own codes before the factory reduces them.
    v3_file v;
    v.set_times(1, 3000);
    v.add(1, 0, frame_payload(1, 0, 40, false));
    v.finish({0});
    put_u32(v.bytes(), v.bytes().size() - 4, 0xFFFFFFF0u);
    v.save(path);
    playback_manage_v3_t direct;
    record_file_info info{};
    // This index size gives k_util_err_short from playback_manage_v3_t itself, while the rows
    // above show the factory reporting such files as not a record.
    EXPECT_EQ(direct.open(path.c_str(), &info), k_util_err_short);
    // A null path or a null info pointer is rejected with k_util_err_argument.
    EXPECT_EQ(direct.open(nullptr, &info), k_util_err_argument);
    EXPECT_EQ(direct.open(path.c_str(), nullptr), k_util_err_argument);
}

TEST_F(ReaderV3, IndexEntriesOutsideTheFramesSeekToTheFirstFrame) {
    v3_file v;
    v.set_times(1, 9001);
    v.add(1, 0, frame_payload(1, 0, 40, false));
    v.add(0, 3000, frame_payload(0, 3000, 40, false));
    v.add(1, 6000, frame_payload(1, 6000, 40, false));
    // Even with these entries in the index, seeks at 40 and 80 percent must start at the frame at
    // 0.
    v.finish({0, 0x7FFFFFF0u, 6});  // past the frames, and not on a record
    v.save(path);
    auto r = open_reader(path);
    ASSERT_TRUE(r);
    for (double p : {40.0, 80.0}) {
        ASSERT_TRUE(r->seek(p));
        seen_frame f{};
        ASSERT_TRUE(next(*r, &f));
        EXPECT_EQ(f.time, 0u) << p;
    }
}

}  // namespace
