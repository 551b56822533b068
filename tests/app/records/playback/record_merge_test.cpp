// Order and merging of the two sources' lists, and the request records.

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>

#include "app/records/playback/record_search.h"
#include "tests/support/packed_value.h"

namespace qv::app {
namespace {

// Sets only the fields that sorting and merging read: the start text, the file name and
// deviceRecordType, which is the recorder flag.
QVRecordVideoObject rec(const char* start, const char* file, uint64_t recorder) {
    QVRecordVideoObject r;
    r.startTime = start;
    r.fileName = file;
    r.deviceRecordType = recorder;
    return r;
}

// Reduces a list to its file names so that expected orders can be written as string lists.
QStringList files(const std::vector<QVRecordVideoObject>& list) {
    QStringList out;
    for (const auto& r : list) out << r.fileName;
    return out;
}

// "a" and "c" share a start; the expected b, a, c shows that the sort is stable and keeps their
// input order.
TEST(RecordMerge, NewestFirstByStartTextKeepingTies) {
    std::vector<QVRecordVideoObject> list = {rec("2026-03-01 08:00:00", "a", 0),
                                             rec("2026-03-02 08:00:00", "b", 0),
                                             rec("2026-03-01 08:00:00", "c", 0)};
    sort_newest_first(list);
    EXPECT_EQ(files(list), QStringList({"b", "a", "c"}));
}

// Every recorder entry comes before every device entry, even the newer "d5". A device entry whose
// file name has already appeared is skipped, which also drops the second "d1".
TEST(RecordMerge, RecorderFirstEvenWhenOlderAndEachFileNameOnce) {
    // Both lists arrive sorted newest first; the device also lists the
    // recorder's file "/nvs/2" (without the recorder flag).
    std::vector<QVRecordVideoObject> recorder = {rec("2026-03-02 08:00:00", "/nvs/2", 1),
                                                 rec("2026-03-01 08:00:00", "/nvs/1", 1)};
    std::vector<QVRecordVideoObject> device = {
        rec("2026-03-05 08:00:00", "d5", 0), rec("2026-03-02 08:00:00", "/nvs/2", 0),
        rec("2026-03-01 09:00:00", "d1", 0), rec("2026-03-01 09:00:00", "d1", 0)};
    const auto merged = merge_recorder_first(recorder, device);
    EXPECT_EQ(files(merged), QStringList({"/nvs/2", "/nvs/1", "d5", "d1"}));
    // The kept "/nvs/2" is the recorder's copy, flag 1, not the device's copy, flag 0.
    EXPECT_EQ(merged[0].deviceRecordType, 1u);  // the recorder's entry is the one kept
}

// The channel text "2" becomes the number 2, and the type mask and both times are copied;
// search_mode is 1 and search_time stays empty.
TEST(RecordRequest, QueryRecordAndLoginPathsPerSource) {
    RecordSearchRequest r;
    r.channelId = "2";
    r.fileType = 5;
    r.startTime = "2026-03-01 10:00:00";
    r.endTime = "2026-03-08 10:00:00";
    const _RECORD_QUERY_PARAM q = record_query_param(r);
    EXPECT_EQ(qv_test::val(q.channel), 2);
    EXPECT_EQ(qv_test::val(q.record_type), 5);
    EXPECT_EQ(qv_test::val(q.search_mode), 1);
    EXPECT_STREQ(q.start_time, "2026-03-01 10:00:00");
    EXPECT_STREQ(q.end_time, "2026-03-08 10:00:00");
    EXPECT_EQ(q.search_time[0], '\0');

    // The two sources log in with the same auth type and policy and differ only in path_mask, 3
    // for the device and 4 for the recorder.
    const _DEVICE_CONNECT_PARAM device = record_connect_param(RecordSource::device);
    const _DEVICE_CONNECT_PARAM recorder = record_connect_param(RecordSource::recorder);
    EXPECT_EQ(qv_test::val(device.auth_type), 0);
    EXPECT_EQ(qv_test::val(device.policy), 4);
    EXPECT_EQ(qv_test::val(device.path_mask), 3);
    EXPECT_EQ(qv_test::val(recorder.auth_type), 0);
    EXPECT_EQ(qv_test::val(recorder.policy), 4);
    EXPECT_EQ(qv_test::val(recorder.path_mask), 4);
}

}  // namespace
}  // namespace qv::app
