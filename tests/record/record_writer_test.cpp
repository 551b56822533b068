/*
 * Drives the record writer through init, record and uninit and checks what lands on disk, either
 * by parsing the finished file with parse_v3 or by comparing bytes exactly. The Writer fixture
 * opens a fresh instance on rec.qvv and releases it in TearDown, and each test calls finish() once
 * to uninit and parse. Tests outside the fixture build their own writer for file modes,
 * out-of-order calls, paths that cannot be created, a size-limited disk and a race between record
 * and uninit. Every writer goes through x_new_instance, init, any number of record calls, uninit
 * and release, in that order.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "record/support/record_files.h"
#include "record/support/v3_parse.h"
#include "utility/local_record.h"
#include "utility/local_record_writer.h"
#include "utility/record_reader.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

class Writer : public ::testing::Test {
protected:
    // x_new_instance has to run before init, and init has to return 0, or every test in the
    // fixture stops here.
    void SetUp() override {
        w.x_new_instance();
        path = dir.file("rec.qvv");
        ASSERT_EQ(w.init(record_param(path)), 0);
    }
    // This runs even after finish() has already uninit the writer, so release is what drops the
    // instance.
    void TearDown() override { w.release(); }

    // finish() may only be called once per test, because a second uninit answers k_util_err_state.
    // It reads the whole file back after uninit, and the parsed value is returned even when ok is
    // false.
    parsed_file finish() {
        EXPECT_EQ(w.uninit(), 0);
        parsed_file f = parse_v3(read_file(path));
        EXPECT_TRUE(f.ok);
        return f;
    }

    temp_dir dir;
    std::string path;
    local_record_r w;
};

// Record times are offsets from the first frame: 1000040 - 1000000 = 40. The last frame is 3100 ms
// after the first, so seconds is 3.
TEST_F(Writer, FrameTimesCountFromTheFirstFrameAndTheHeaderHoldsStartAndEnd) {
    uint32_t seconds = 99;
    for (uint64_t ts : {1000000u, 1000040u, 1000080u, 1003100u}) {
        ASSERT_EQ(record_frame(w, {0, ts, 20}, &seconds), 0);
    }
    EXPECT_EQ(seconds, 3u);
    // Still provisional on disk while recording.
    const bytes_t during = read_file(path);
    // While recording, the header's start (offset 68) and end (offset 76) are still zero. They are
    // filled in only by uninit.
    EXPECT_EQ(u64_at(during, 68), 0u);
    EXPECT_EQ(u64_at(during, 76), 0u);

    parsed_file f = finish();
    ASSERT_EQ(f.records.size(), 4u);
    EXPECT_EQ(f.records[0].time, 0u);
    EXPECT_EQ(f.records[1].time, 40u);
    EXPECT_EQ(f.records[2].time, 80u);
    EXPECT_EQ(f.records[3].time, 3100u);
    EXPECT_EQ(u64_at(f.header, 68), 1000000u);
    EXPECT_EQ(u64_at(f.header, 76), 1003100u);
    // Offset 64 holds the whole seconds from start to end: 3100 ms gives 3.
    EXPECT_EQ(u32_at(f.header, 64), 3u);
}

// Both a new file and an existing 0644 file must end up mode 0600, even with the umask cleared to
// 0. The old umask is put back afterwards.
TEST(WriterFile, RecordingsAreTheUsersAloneWhateverTheUmask) {
    temp_dir dir;
    const std::string fresh = dir.file("fresh.qvv");
    const std::string old = dir.file("old.qvv");
    write_file(old, bytes_t(10, 1));
    ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
    const mode_t mask = ::umask(0);
    for (const std::string& path : {fresh, old}) {
        local_record_r w;
        w.x_new_instance();
        ASSERT_EQ(w.init(record_param(path)), 0) << path;
        EXPECT_EQ(w.uninit(), 0);
        w.release();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    }
    ::umask(mask);
}

// Device type 1 directly after a 1 is stored as 2, and a 1 after a 0 or a 5 stays 1. A 6 between
// two 1s does not break the run: the entry at position 9 follows 1, 6 and is still stored as 2.
TEST_F(Writer, KeyFramePiecesAreWrittenAsOneKeyFrameAndItsFurtherPieces) {
    const int16_t device[] = {1, 1, 1, 0, 1, 0, 5, 1, 6, 1};
    const uint32_t file[] = {1, 2, 2, 0, 1, 0, 5, 1, 6, 2};
    uint64_t ts = 500;
    for (int16_t t : device) ASSERT_EQ(record_frame(w, {t, ts += 40, 30}), 0);
    parsed_file f = finish();
    ASSERT_EQ(f.records.size(), std::size(file));
    for (size_t i = 0; i < std::size(file); ++i) EXPECT_EQ(f.records[i].type, file[i]) << i;
}

// Once two frames are in, 12500 - 10000 = 2500 ms, so each refused type reports 2 seconds. A
// refused frame adds no bytes to the file.
TEST_F(Writer, FramesTheFileDoesNotTakeAreRefusedWithTheSecondsSoFar) {
    ASSERT_EQ(record_frame(w, {1, 10000, 50}), 0);
    ASSERT_EQ(record_frame(w, {0, 12500, 50}), 0);
    const size_t size_before = read_file(path).size();
    for (int16_t type : {2, 3, 4, 7, 8, 9, -1, 0x7fff}) {
        uint32_t seconds = 77;
        EXPECT_EQ(record_frame(w, {type, 13000, 50}, &seconds), k_util_err_argument) << type;
        EXPECT_EQ(seconds, 2u) << type;
    }
    // Earlier than the first frame: refused; earlier than the previous one
    // only: written, and the end moves back to it.
    uint32_t seconds = 0;
    EXPECT_EQ(record_frame(w, {0, 9999, 50}, &seconds), k_util_err_argument);
    EXPECT_EQ(seconds, 2u);
    EXPECT_EQ(read_file(path).size(), size_before);
    // 11000 falls between the first and the previous frame, so it is accepted. It is stored at
    // time 1000, reports 1 second and becomes the header's end.
    EXPECT_EQ(record_frame(w, {0, 11000, 50}, &seconds), 0);
    EXPECT_EQ(seconds, 1u);
    parsed_file f = finish();
    ASSERT_EQ(f.records.size(), 3u);
    EXPECT_EQ(f.records[2].time, 1000u);
    EXPECT_EQ(u64_at(f.header, 76), 11000u);
}

// A null frame, a null data pointer or a null seconds pointer is refused before seconds is
// written. The seconds value stays at 55.
TEST_F(Writer, MissingFrameDataOrSecondsIsRefusedAndSecondsUntouched) {
    bytes_t data = frame_payload(0, 1, 10);
    PROTO_FRAME_DATA_ frame{};
    frame.length = static_cast<uint32_t>(data.size());
    uint32_t seconds = 55;
    EXPECT_EQ(w.record(nullptr, &seconds), k_util_err_argument);
    EXPECT_EQ(w.record(&frame, &seconds), k_util_err_argument);  // no data pointer
    EXPECT_EQ(seconds, 55u);
    frame.data = data.data();
    EXPECT_EQ(w.record(&frame, nullptr), k_util_err_argument);
    // A zero length with a data pointer is a frame.
    frame.length = 0;
    // This is the first frame, with time 0, so the seconds so far are 0.
    EXPECT_EQ(w.record(&frame, &seconds), 0);
    EXPECT_EQ(seconds, 0u);
}

// The frame is one byte over k_max_frame_bytes. Unlike the null cases, this refusal still writes
// the seconds so far, which are 0 because nothing has been recorded yet.
TEST_F(Writer, FramesLargerThanAnyReaderTakesAreRefused) {
    bytes_t big(utility::record_format::k_max_frame_bytes + 1, 0x80);
    PROTO_FRAME_DATA_ frame{};
    frame.length = static_cast<uint32_t>(big.size());
    frame.data = big.data();
    uint32_t seconds = 9;
    EXPECT_EQ(w.record(&frame, &seconds), k_util_err_argument);
    EXPECT_EQ(seconds, 0u);
}

// With gop 50 and 40 ms frames, key frames fall every 2000 ms. Index offsets count from the first
// record, so the first entry is 0.
TEST_F(Writer, IndexHasAnEntryForTheFirstFrameAndOnePerThreeSeconds) {
    // 40 ms video, key frames every 2 s, 9,000 ms of stream time.
    for (const frame_spec& s : stream(777000, 9000)) ASSERT_EQ(record_frame(w, s), 0);
    parsed_file f = finish();
    // If no record has time t, this reports a failure and returns 0. That 0 can only match
    // index[0].
    auto offset_at = [&](uint64_t t) {
        for (const parsed_record& r : f.records)
            if (r.time == t) return r.offset;
        ADD_FAILURE() << "no frame at " << t;
        return 0u;
    };
    // Entries at the frames of 0, 3000, 6000 and 9000 ms, each naming the
    // latest key frame: 0, 2000, 6000, 8000.
    ASSERT_EQ(f.index.size(), 4u);
    EXPECT_EQ(f.index[0], 0u);
    EXPECT_EQ(f.index[1], offset_at(2000));
    EXPECT_EQ(f.index[2], offset_at(6000));
    EXPECT_EQ(f.index[3], offset_at(8000));
}

// The key frame at 0 is followed by plain video up to 1000, audio (type 5) from 1020 to 7000, and
// plain video again from 7040 to 9200.
TEST_F(Writer, EntriesOfAnAudioStretchNameAudioAndResumedPlainVideoNamesTheStart) {
    const uint64_t t0 = 50000;
    ASSERT_EQ(record_frame(w, {1, t0, 400}), 0);
    for (uint64_t t = 40; t <= 1000; t += 40) ASSERT_EQ(record_frame(w, {0, t0 + t, 100}), 0);
    for (uint64_t t = 1020; t <= 7000; t += 40) ASSERT_EQ(record_frame(w, {5, t0 + t, 30}), 0);
    for (uint64_t t = 7040; t <= 9200; t += 40) ASSERT_EQ(record_frame(w, {0, t0 + t, 100}), 0);
    parsed_file f = finish();
    uint32_t audio_6020 = 0;
    for (const parsed_record& r : f.records)
        if (r.time == 6020) audio_6020 = r.offset;
    // This makes sure the audio offset is not 0, so it cannot be confused with the first record's
    // offset.
    ASSERT_NE(audio_6020, 0u);
    // 0: first frame; 3020: the key frame at 0 is as recent as the previous
    // entry; 6020: only audio is recent; 9040: plain video after the key
    // frame record was cleared.
    EXPECT_EQ(f.index, (std::vector<uint32_t>{0, 0, audio_6020, 0}));
}

// The first frame is at 1. At 3000, 2999 ms have passed, which rounds down to 2. At 3001, exactly
// 3000 ms have passed, which gives 3.
TEST_F(Writer, SecondsAreWholeSecondsRoundedDown) {
    uint32_t seconds = 0;
    ASSERT_EQ(record_frame(w, {1, 1, 10}, &seconds), 0);
    ASSERT_EQ(record_frame(w, {0, 3000, 10}, &seconds), 0);
    EXPECT_EQ(seconds, 2u);
    ASSERT_EQ(record_frame(w, {0, 3001, 10}, &seconds), 0);
    EXPECT_EQ(seconds, 3u);
}

// Recording before init or after uninit answers k_util_err_open and sets seconds to 0. The other
// calls made in the wrong state answer k_util_err_state, including a second init and a second
// uninit.
TEST(WriterState, OperationsOutOfOrderAnswerTheirStateCodes) {
    temp_dir dir;
    local_record_r w;
    w.x_new_instance();
    uint32_t seconds = 42;
    EXPECT_EQ(record_frame(w, {0, 1, 10}, &seconds), k_util_err_open);
    EXPECT_EQ(seconds, 0u);
    EXPECT_EQ(w.uninit(), k_util_err_state);
    EXPECT_EQ(w.rewrite_video_param(1, 2, 3, 4), k_util_err_state);
    EXPECT_EQ(w.rewrite_audio_param(1, 2, 3), k_util_err_state);
    ASSERT_EQ(w.init(record_param(dir.file("a.qvv"))), 0);
    EXPECT_EQ(w.init(record_param(dir.file("b.qvv"))), k_util_err_state);
    EXPECT_EQ(w.uninit(), 0);
    EXPECT_EQ(w.uninit(), k_util_err_state);
    EXPECT_EQ(record_frame(w, {0, 1, 10}, &seconds), k_util_err_open);
    w.release();
}

// A missing folder, an empty path and a path with no terminator each answer k_util_err_write. In
// each case the writer stays uninitialised.
TEST(WriterState, FilesThatCannotBeCreatedAnswer0x40b0000b) {
    temp_dir dir;
    local_record_r w;
    w.x_new_instance();
    EXPECT_EQ(w.init(record_param(dir.file("missing/folder/a.qvv"))), k_util_err_write);
    EXPECT_EQ(w.init(record_param("")), k_util_err_write);
    _LOCAL_RECORD_PARAM_INL p = record_param(dir.file("x.qvv"));
    std::memset(p.path, 'a', sizeof p.path);  // no terminator
    EXPECT_EQ(w.init(p), k_util_err_write);
    // Still uninitialised: a good path works afterwards.
    EXPECT_EQ(w.init(record_param(dir.file("ok.qvv"))), 0);
    w.release();
}

// Frames are given to record directly, so the payloads carry no media head. Each record is a
// 4-byte type, an 8-byte time from the first frame and a 4-byte length, then the payload padded to
// a multiple of 4.
TEST(WriterFile, SmallRecordingIsByteExact) {
    temp_dir dir;
    const std::string path = dir.file("exact.qvv");
    _LOCAL_RECORD_PARAM_INL p = record_param(path);
    std::memset(p.serial, 'S', sizeof p.serial);  // fills its field: no terminator
    local_record_r w;
    w.x_new_instance();
    ASSERT_EQ(w.init(p), 0);
    // The video values land at offsets 36 to 48 in argument order. The audio values are stored as
    // third, first, second at offsets 52, 56 and 60.
    ASSERT_EQ(w.rewrite_video_param(11, 12, 13, 14), 0);
    ASSERT_EQ(w.rewrite_audio_param(21, 22, 23), 0);
    bytes_t key = {0, 0, 0, 1, 0x65, 0x88, 0x99};          // 7 bytes: one pad byte
    bytes_t plain = {0, 0, 0, 1, 0x41, 0x9a, 0x9b, 0x9c};  // 8 bytes: none
    uint32_t seconds = 0;
    PROTO_FRAME_DATA_ f{};
    f.frame_type = 1;
    f.time = 5000;
    f.length = 7;
    f.data = key.data();
    ASSERT_EQ(w.record(&f, &seconds), 0);
    f.frame_type = 0;
    f.time = 5040;
    f.length = 8;
    f.data = plain.data();
    ASSERT_EQ(w.record(&f, &seconds), 0);
    ASSERT_EQ(w.uninit(), 0);
    w.release();

    bytes_t want(224, 0);
    std::memcpy(want.data(), "qvv v3.0", 8);
    put_u32(want, 32, 224);
    put_u32(want, 36, 11);
    put_u32(want, 40, 12);
    put_u32(want, 44, 13);
    put_u32(want, 48, 14);
    put_u32(want, 52, 23);  // format
    put_u32(want, 56, 21);  // channels
    put_u32(want, 60, 22);  // sample rate
    // 40 ms span gives 0 whole seconds; 84 holds record_type 7 from record_param.
    put_u32(want, 64, 0);
    put_u64(want, 68, 5000);
    put_u64(want, 76, 5040);
    put_u32(want, 84, 7);
    // The serial fills all 68 bytes from offset 88 up to the name at offset 156.
    std::memset(want.data() + 88, 'S', 68);
    std::memcpy(want.data() + 156, "front door", 10);
    append_u32(want, 1);
    append_u64(want, 0);
    append_u32(want, 7);
    want.insert(want.end(), key.begin(), key.end());
    want.push_back(0);
    append_u32(want, 0);
    append_u64(want, 40);
    append_u32(want, 8);
    want.insert(want.end(), plain.begin(), plain.end());
    append_u32(want, 0);  // the one index entry
    append_u32(want, 4);  // its size
    EXPECT_EQ(read_file(path), want);
}

// The file size is the 224-byte header, a 16-byte record head, 5 payload bytes padded to 8, and 8
// bytes of index: one entry plus its size.
TEST(WriterFile, OneFrameRecordingEndsWithItsIndexAndIsRefusedByTheReaders) {
    temp_dir dir;
    const std::string path = dir.file("one.qvv");
    local_record_r w;
    w.x_new_instance();
    ASSERT_EQ(w.init(record_param(path)), 0);
    bytes_t five = {1, 2, 3, 4, 5};
    PROTO_FRAME_DATA_ f{};
    f.frame_type = 1;
    f.time = 123456;
    f.length = 5;
    f.data = five.data();
    uint32_t seconds = 0;
    ASSERT_EQ(w.record(&f, &seconds), 0);
    ASSERT_EQ(w.uninit(), 0);
    w.release();
    const bytes_t file = read_file(path);
    ASSERT_EQ(file.size(), 224u + 16 + 8 + 8);
    EXPECT_EQ(u32_at(file, 224 + 12), 5u);
    EXPECT_EQ(bytes_t(file.end() - 8, file.end()), (bytes_t{0, 0, 0, 0, 4, 0, 0, 0}));
    // Bytes 245 to 247 follow the payload at 240 to 244 and are the zero padding.
    EXPECT_EQ(bytes_t(file.begin() + 245, file.begin() + 248), (bytes_t{0, 0, 0}));
    record_file_info info{};
    int code = 0;
    // A single frame has a start equal to its end, so the reader refuses the file with
    // k_util_err_not_record.
    EXPECT_EQ(open_record_reader(path.c_str(), &info, &code), nullptr);
    EXPECT_EQ(code, k_util_err_not_record);
}

// stream(1000, 400) yields 11 frames, at 0 through 400 ms in 40 ms steps, so the end is 1000 + 400
// = 1400.
TEST(WriterFile, ReleasingAWriterWithoutUninitFinishesItsFile) {
    temp_dir dir;
    const std::string path = dir.file("dropped.qvv");
    {
        local_record_r w;
        w.x_new_instance();
        ASSERT_EQ(w.init(record_param(path)), 0);
        for (const frame_spec& s : stream(1000, 400)) ASSERT_EQ(record_frame(w, s), 0);
        w.release();
    }
    parsed_file f = parse_v3(read_file(path));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.records.size(), 11u);
    EXPECT_EQ(u64_at(f.header, 76), 1400u);
}

// A full disk: appends that do not fit fail, are taken back whole, and the
// recording goes on once there is room again.
TEST(WriterFile, WriteFailuresAnswer0x40b0000bAndLeaveWholeRecords) {
    temp_dir dir;
    const std::string path = dir.file("full.qvv");
    local_record_r w;
    w.x_new_instance();
    ASSERT_EQ(w.init(record_param(path)), 0);

    // SIGXFSZ is ignored so that a write past RLIMIT_FSIZE fails with an error instead of ending
    // the process. Both the limit and the handler are restored before the asserts that follow.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // This leaves 3000 bytes after the header, so nine 324-byte records fit (2916 bytes) and a
    // tenth would overrun.
    small.rlim_cur = 224 + 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int failed_at = -1;
    uint64_t ts = 100;
    // Twenty records would need 6480 bytes, so some write in this loop has to fail.
    for (int i = 0; i < 20; ++i, ts += 40) {
        uint32_t seconds = 0;
        const int r = record_frame(w, {static_cast<int16_t>(i == 0 ? 1 : 0), ts, 290}, &seconds);
        if (r != 0) {
            EXPECT_EQ(r, k_util_err_write);
            failed_at = i;
            break;
        }
    }
    const size_t size_when_full = read_file(path).size();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    ASSERT_GT(failed_at, 0);
    // Only whole records: header plus failed_at records of head, media head,
    // 290 coded bytes and 2 bytes of padding.
    EXPECT_EQ(size_when_full, 224u + failed_at * (16u + 16u + 290u + 2u));
    // With the limit lifted, the writer takes frames again, and the file holds failed_at + 1
    // records.
    ASSERT_EQ(record_frame(w, {0, ts, 290}), 0);
    ASSERT_EQ(w.uninit(), 0);
    w.release();
    parsed_file f = parse_v3(read_file(path));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.records.size(), static_cast<size_t>(failed_at + 1));
}

// uninit takes the lock record takes: frames racing with it are either in
// the finished file or refused, never written between index and header.
TEST(WriterFile, FramesRacingWithUninitAreEitherRecordedOrRefused) {
    temp_dir dir;
    const std::string path = dir.file("race.qvv");
    local_record_r w;
    w.x_new_instance();
    ASSERT_EQ(w.init(record_param(path)), 0);
    // written grows only after record returns 0, so it counts exactly the frames that reached the
    // file.
    std::atomic<int> written{0};
    std::atomic<bool> started{false};
    std::thread stream_thread([&] {
        for (uint64_t ts = 1000;; ts += 40) {
            const int r = record_frame(w, {static_cast<int16_t>(ts == 1000 ? 1 : 0), ts, 100});
            if (r != 0) {
                // The only refusal expected is the one after uninit, which is k_util_err_open.
                EXPECT_EQ(r, k_util_err_open);
                return;
            }
            ++written;
            started = true;
        }
    });
    while (written < 50) std::this_thread::yield();
    EXPECT_EQ(w.uninit(), 0);
    stream_thread.join();
    w.release();
    parsed_file f = parse_v3(read_file(path));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.records.size(), static_cast<size_t>(written.load()));
}

}  // namespace
