/*
 * Tests the format-level entry points: probe_record_version reads a version digit from the first
 * 32 bytes, padded_length rounds payload sizes, and open_record_reader opens a file or reports
 * through its code out-parameter why it refused it. Each test builds its inputs in memory or in a
 * temp_dir and checks them row by row. The row's label goes into the failure message.
 */
#include "utility/record_format.h"

#include <gtest/gtest.h>

#include <string>

#include "record/support/record_files.h"
#include "utility/record_reader.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

TEST(RecordFormat, VersionIsTheDigitAfterTheFirstSpaceVWithin32Bytes) {
    // Each row pairs the leading text of a header with the version the probe must return; -1 means
    // no version was found.
    struct row {
        std::string first;
        int version;
    };
    const row rows[] = {
        {"qvv v3.0", 3},
        {"qvv v2.0", 2},
        {"qvv v1.0", 1},
        {"qvv v4.0", 4},
        {"other v3", 3},
        {"qvv v.3 v3", -1},  // the first " v" decides
        {"qvvv3.0", -1},
        {"qvv V3.0", -1},
        {std::string(29, 'x') + " v3", 3},
        {std::string(30, 'x') + " v3", -1},  // the digit would be byte 33
        {std::string(40, 'x') + " v3", -1},
        {"", -1},
    };
    for (const row& r : rows) {
        std::string bytes = r.first;
        // Short inputs are padded with zero bytes to 32, so every probe gets at least 32 bytes;
        // longer strings stay whole. Example: 29 x's plus " v3" is 32 bytes and the digit sits at
        // byte 32, so it is accepted; with 30 x's the digit falls outside the window.
        bytes.resize(std::max<size_t>(bytes.size(), 32), '\0');
        EXPECT_EQ(probe_record_version(bytes.data(), bytes.size()), r.version) << r.first;
    }
    // A null buffer yields -1 even with a nonzero size.
    EXPECT_EQ(probe_record_version(nullptr, 32), -1);
}

TEST(RecordFormat, PaddingRoundsPayloadsUpToFourBytes) {
    using utility::record_format::padded_length;
    EXPECT_EQ(padded_length(0), 0u);
    // 5 rounds up to 8, while exact multiples of four such as 8 stay as they are.
    EXPECT_EQ(padded_length(5), 8u);
    EXPECT_EQ(padded_length(7), 8u);
    EXPECT_EQ(padded_length(8), 8u);
    EXPECT_EQ(padded_length(9), 12u);
}

TEST(RecordFormat, TheFactoryRefusesWhatIsNotARecordFile) {
    temp_dir dir;
    // Each row gives a file name, its contents and the error code the factory must report for it.
    struct row {
        const char* name;
        bytes_t content;
        int code;
    };
    // A well-formed v4 tag is still refused as not a record.
    bytes_t v4(300, 0);
    std::memcpy(v4.data(), "qvv v4.0", 8);
    bytes_t no_v(300, 'x');
    // The 31-byte file and the empty file both report k_util_err_short rather than not a record.
    bytes_t short_file(31, 0);
    std::memcpy(short_file.data(), "qvv v3.0", 8);
    // A 224-byte file with a valid v3 tag but nothing else is refused as not a record.
    bytes_t header_only(224, 0);
    std::memcpy(header_only.data(), "qvv v3.0", 8);
    bytes_t empty;
    const row rows[] = {
        {"v4.qvv", v4, k_util_err_not_record},
        {"plain.qvv", no_v, k_util_err_not_record},
        {"short.qvv", short_file, k_util_err_short},
        {"header.qvv", header_only, k_util_err_not_record},
        {"empty.qvv", empty, k_util_err_short},
    };
    for (const row& r : rows) {
        const std::string path = dir.file(r.name);
        write_file(path, r.content);
        record_file_info info{};
        int code = 0;
        EXPECT_EQ(open_record_reader(path.c_str(), &info, &code), nullptr) << r.name;
        EXPECT_EQ(code, r.code) << r.name;
    }
    record_file_info info{};
    int code = 0;
    EXPECT_EQ(open_record_reader(dir.file("missing.qvv").c_str(), &info, &code), nullptr);
    EXPECT_EQ(code, k_util_err_open);
    // A null path reports the same open error as a missing file.
    EXPECT_EQ(open_record_reader(nullptr, &info, &code), nullptr);
    EXPECT_EQ(code, k_util_err_open);
    // A folder is not a file.
    EXPECT_EQ(open_record_reader(dir.path().c_str(), &info, &code), nullptr);
    EXPECT_EQ(code, k_util_err_open);
}

// Offsets in the files are 32-bit: a file of 4 GiB or more would be read at
// wrapped positions, so it is refused. The file is sparse and takes no room.
TEST(RecordFormat, FilesOfFourGibibytesOrMoreAreRefused) {
    temp_dir dir;
    const std::string path = dir.file("huge.qvv");
    bytes_t header(224, 0);
    std::memcpy(header.data(), "qvv v3.0", 8);
    put_u64(header, 68, 1000);
    put_u64(header, 76, 9000);
    write_file(path, header);
    // 0x100000000 is 2^32, so this size is 4096 bytes beyond what a 32-bit offset can reach; the
    // header keeps its bytes and the rest reads as zeros.
    ASSERT_EQ(::truncate(path.c_str(), 0x100000000LL + 4096), 0);
    record_file_info info{};
    int code = 0;
    EXPECT_EQ(open_record_reader(path.c_str(), &info, &code), nullptr);
    EXPECT_EQ(code, k_util_err_not_record);
}

}  // namespace
