// The XML replies of the stream, alarm-area, record-search and playback
// commands, and the answer records that move their arrays on copy.

#include <gtest/gtest.h>

#include <string>

#include "bas/cxml.h"
#include "device_proxy/alarm_commands.h"
#include "device_proxy/playback_command.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/record_query_command.h"

namespace {

// The replies are wrapped without whitespace between elements, so these parsers are tested on
// compact XML, unlike the indented bodies that are sent.
std::string message(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message>" + children + "</Message>";
}

TEST(StreamReplies, LiveVideoOpen) {
    struct row {
        const char* what;
        std::string children;
        PROTO_OPEN_RTV_RESP_ want;
    };
    // memcmp compares the whole record, so every field the parser leaves unset must equal the
    // row's zero. An absent attribute or an empty Channel reads as 0.
    const row rows[] = {
        {"all",
         "<Channel>3</Channel><Video Encoding=\"1\" ImageWidth=\"1280\" ImageHeight=\"720\" "
         "Fps=\"25\" GopSize=\"50\" />",
         {3, 1, 1280, 720, 25, 50}},
        {"no Video element", "<Channel>2</Channel>", {2, 0, 0, 0, 0, 0}},
        {"missing attributes and empty channel",
         "<Channel /><Video Fps=\"15\" />",
         {0, 0, 0, 0, 15, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const PROTO_OPEN_RTV_RESP_ got =
            real_time_video_command_t::parse_xml(message(r.children).c_str());
        EXPECT_EQ(std::memcmp(&got, &r.want, sizeof(got)), 0);
    }
    // Text that does not parse still yields a record, with Channel 0.
    const PROTO_OPEN_RTV_RESP_ junk = real_time_video_command_t::parse_xml("not xml <");
    EXPECT_EQ(+junk.Channel, 0);
}

TEST(StreamReplies, LiveAudioOpen) {
    PROTO_OPEN_RTA_RESP_ r = real_time_audio_command_t::parse_xml(
        message("<Channel>1</Channel><Audio Type=\"1\" Sample=\"8000\" AudioChannel=\"1\" />")
            .c_str());
    EXPECT_EQ(+r.Channel, 1);
    EXPECT_EQ(+r.Type, 1);
    EXPECT_EQ(+r.Sample, 8000);
    EXPECT_EQ(+r.AudioChannel, 1);
    r = real_time_audio_command_t::parse_xml(message("<Audio Type=\"2\" />").c_str());
    EXPECT_EQ(+r.Type, 2);
    EXPECT_EQ(+r.Sample, 0);  // absent
}

TEST(StreamReplies, PlaybackOpen) {
    // One CXml serves both parses. The second result must not keep the first document's Audio
    // values, which is why all three audio fields are expected to be 0.
    CXml xml;
    PROTO_PLAYBACK_RESP_ r = playback_command_t::parse_xml(
        xml, message("<Video Format=\"1\" Fps=\"25\" Weight=\"704\" Height=\"576\" />"
                     "<Audio Format=\"2\" Channel=\"1\" Sample=\"8000\" />"
                     "<ContinuousTime>1800</ContinuousTime><Basetime>0</Basetime>")
                 .c_str());
    EXPECT_EQ(+r.VideoFormat, 1);
    EXPECT_EQ(+r.Fps, 25);
    EXPECT_EQ(+r.Weight, 704);
    EXPECT_EQ(+r.Height, 576);
    EXPECT_EQ(+r.AudioFormat, 2);
    EXPECT_EQ(+r.AudioChannel, 1);
    EXPECT_EQ(+r.Sample, 8000);
    EXPECT_EQ(+r.ContinuousTime, 1800);
    EXPECT_EQ(+r.Basetime, 0);

    // Fps missing, no Audio, Basetime before ContinuousTime and empty.
    r = playback_command_t::parse_xml(
        xml, message("<Basetime /><Video Format=\"1\" Weight=\"704\" Height=\"576\" />"
                     "<ContinuousTime>8589934592</ContinuousTime>")
                 .c_str());
    // In the playback reply an absent Fps and an empty Basetime read as -1, whereas the live video
    // reply reads absent values as 0. Element order does not matter.
    EXPECT_EQ(+r.Fps, -1);
    EXPECT_EQ(+r.AudioFormat, 0);
    EXPECT_EQ(+r.AudioChannel, 0);
    EXPECT_EQ(+r.Sample, 0);
    EXPECT_EQ(+r.Basetime, -1);
    EXPECT_EQ(+r.ContinuousTime, int64_t{1} << 33);  // 64 bits
}

PROTO_AREA_INFO_RESP_ parse_areas(const std::string& children) {
    CXml xml;
    return parse_area_info(xml, message(children).c_str());
}

TEST(AreaReply, TheExampleAndNestedAreas) {
    const PROTO_AREA_INFO_RESP_ r = parse_areas(
        "<Sn>" + std::string(20, 's') +
        "</Sn><DevName>Gate</DevName><AreaStarted>1</AreaStarted>"
        "<Area AreaID=\"1\" AreaName=\"hall\" Emergency=\"1\" SensorNum=\"2\" Channel=\"3\">"
        "<Sensor SensorID=\"11\" SensorType=\"1\" /><Sensor SensorID=\"12\" SensorType=\"2\" />"
        "</Area><Zone><Area AreaID=\"2\" /></Zone>");
    // The 20-character serial is cut to 13.
    EXPECT_EQ(std::string(r.Sn), std::string(13, 's'));
    EXPECT_STREQ(r.DevName, "Gate");
    EXPECT_EQ(+r.AreaStarted, 1);
    ASSERT_EQ(+r.area_count, 2u);
    const PROTO_AREA_ITEM_* a = r.areas[0];
    EXPECT_EQ(+a->AreaID, 1);
    EXPECT_STREQ(a->AreaName, "hall");
    EXPECT_EQ(+a->Emergency, 1);
    EXPECT_EQ(+a->Channel, 3);
    ASSERT_EQ(+a->SensorNum, 2u);
    EXPECT_EQ(+a->sensors[0]->SensorID, 11);
    EXPECT_EQ(+a->sensors[1]->SensorType, 2);
    // One level deeper: found all the same; no SensorNum, no sensors.
    const PROTO_AREA_ITEM_* b = r.areas[1];
    EXPECT_EQ(+b->AreaID, 2);
    EXPECT_EQ(+b->SensorNum, 0u);
    EXPECT_EQ(+b->sensors, nullptr);
    // The nested area has no Channel attribute and reads as 0.
    EXPECT_EQ(+b->Channel, 0);
}

// The count sizes an array: never more entries than Sensor elements.
TEST(AreaReply, SensorCounts) {
    // SensorNum ends up as the smaller of the count and the number of Sensor children. A negative
    // count gives 0. A count of 4000000000 with one child gives 1. A count of 1000000 with no
    // children gives 0 and a null sensors pointer.
    struct row {
        const char* what;
        const char* num;
        int children;
        uint32_t entries;
    };
    const row rows[] = {
        {"as many children as the count", "2", 2, 2},
        {"fewer children than the count", "3", 2, 2},
        {"more children than the count", "1", 3, 1},
        {"negative", "-1", 2, 0},
        {"absurd", "4000000000", 1, 1},
        {"a count without children", "1000000", 0, 0},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        std::string area = std::string("<Area AreaID=\"5\" SensorNum=\"") + w.num + "\">";
        for (int i = 0; i < w.children; ++i)
            area += "<Sensor SensorID=\"" + std::to_string(i) + "\" SensorType=\"1\" />";
        const PROTO_AREA_INFO_RESP_ r = parse_areas(area + "</Area>");
        ASSERT_EQ(+r.area_count, 1u);
        ASSERT_EQ(+r.areas[0]->SensorNum, w.entries);
        // sensors is null exactly when there are no entries.
        EXPECT_EQ(+r.areas[0]->sensors == nullptr, w.entries == 0);
        for (uint32_t i = 0; i < w.entries; ++i) {
            ASSERT_NE(+r.areas[0]->sensors[i], nullptr);
            // Each SensorID equals its index, so entries keep document order.
            EXPECT_EQ(+r.areas[0]->sensors[i]->SensorID, static_cast<int32_t>(i));
        }
    }
}

TEST(AreaReply, CopiesMoveTheAreasOnce) {
    PROTO_AREA_INFO_RESP_ first =
        parse_areas("<Area AreaID=\"1\" SensorNum=\"1\"><Sensor SensorID=\"1\" /></Area><Area />");
    PROTO_AREA_ITEM_** areas = first.areas;
    // Ownership passes along each copy. second(first) leaves first as a non-owner, and third =
    // second leaves second as one, so third alone owns the very array first parsed.
    PROTO_AREA_INFO_RESP_ second(first);
    PROTO_AREA_INFO_RESP_ third;
    third = second;
    EXPECT_EQ(+first.not_owner, 1);
    EXPECT_EQ(+second.not_owner, 1);
    EXPECT_EQ(+third.not_owner, 0);
    EXPECT_EQ(+third.areas, areas);
    // A copy of a non-owner owns nothing.
    PROTO_AREA_INFO_RESP_ fourth(first);
    EXPECT_EQ(+fourth.not_owner, 1);
    // Destroying all four frees the arrays once (the sanitizer would tell).
}

PROTO_PLAYBACK_QUERY_RESP_ parse_files(const std::string& children) {
    CXml xml;
    return parse_record_query(xml, message(children).c_str());
}

// Builds a FileInfo element numbered k. With a null type the RecordType attribute is left out.
std::string file_info(int k, const std::string& start = "2015-06-01 08:00:00",
                      const std::string& name = "rec.qvv", const char* type = "1") {
    std::string out = "<FileInfo" + std::to_string(k) + " StartTime=\"" + start +
                      "\" EndTime=\"2015-06-01 08:30:00\" FileName=\"" + name + "\"";
    if (type) out += std::string(" RecordType=\"") + type + "\"";
    return out + " />";
}

TEST(RecordQueryReply, GapsBecomeEmptyEntries) {
    // The elements arrive as 3, 1, 4 with TotalCount 3. FileInfo k fills files[k-1], FileInfo4
    // finds no slot, and the unfilled files[1] is all zero bytes.
    const PROTO_PLAYBACK_QUERY_RESP_ r = parse_files(
        "<Channel>1</Channel><TotalCount>3</TotalCount><MonReasult>ok</MonReasult>" +
        file_info(3, "2015-06-01 09:00:00", "c.qvv", nullptr) + file_info(1) + file_info(4));
    EXPECT_EQ(+r.Channel, 1);
    ASSERT_EQ(+r.TotalCount, 3u);
    EXPECT_EQ(+r.next_index, 0u);
    EXPECT_STREQ(r.MonReasult, "ok");
    ASSERT_NE(+r.files[0], nullptr);
    EXPECT_STREQ(r.files[0]->FileName, "rec.qvv");
    EXPECT_EQ(+r.files[0]->RecordType, 1);
    const PROTO_RECORD_FILE_ zero{};
    ASSERT_NE(+r.files[1], nullptr);
    EXPECT_EQ(std::memcmp(r.files[1], &zero, sizeof(zero)), 0);
    EXPECT_STREQ(r.files[2]->FileName, "c.qvv");
    EXPECT_STREQ(r.files[2]->StartTime, "2015-06-01 09:00:00");
    EXPECT_EQ(+r.files[2]->RecordType, -1);  // absent
}

TEST(RecordQueryReply, Counts) {
    struct row {
        const char* what;
        std::string children;
        uint32_t total;
    };
    // An absent, empty or negative TotalCount gives 0 and no files array, even when FileInfo
    // elements are present. 4000000000 is clamped to k_max_record_files, and 10000 passes
    // unchanged.
    const row rows[] = {
        {"no TotalCount: success without files", "<Channel>1</Channel>" + file_info(1), 0},
        {"TotalCount without text", "<TotalCount />" + file_info(1), 0},
        {"negative", "<TotalCount>-5</TotalCount>", 0},
        {"huge", "<TotalCount>4000000000</TotalCount>", k_max_record_files},
        {"the cap itself", "<TotalCount>10000</TotalCount>", 10000},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        const PROTO_PLAYBACK_QUERY_RESP_ r = parse_files(w.children);
        EXPECT_EQ(+r.TotalCount, w.total);
        EXPECT_EQ(+r.files == nullptr, w.total == 0);
    }
}

TEST(RecordQueryReply, TextsAreCut) {
    const PROTO_PLAYBACK_QUERY_RESP_ r =
        parse_files("<TotalCount>1</TotalCount><MonReasult>" + std::string(400, 'm') +
                    "</MonReasult>" + file_info(1, std::string(30, 't'), std::string(300, 'f')));
    // The texts are cut: 400 characters to 372, 30 to 24 and 300 to 259.
    EXPECT_EQ(std::string(r.MonReasult), std::string(372, 'm'));
    EXPECT_EQ(std::string(r.files[0]->StartTime), std::string(24, 't'));
    EXPECT_EQ(std::string(r.files[0]->FileName), std::string(259, 'f'));
    const PROTO_PLAYBACK_QUERY_RESP_ s = parse_files("<MonReasult>short</MonReasult>");
    EXPECT_STREQ(s.MonReasult, "short");
    // The whole MonReasult buffer is compared, so everything after a short text must be zero
    // bytes.
    EXPECT_EQ(std::string(s.MonReasult, sizeof(s.MonReasult)),
              "short" + std::string(sizeof(s.MonReasult) - 5, '\0'));
}

TEST(RecordQueryReply, CopiesMoveTheFilesAndRestartTheReader) {
    PROTO_PLAYBACK_QUERY_RESP_ source = parse_files("<TotalCount>2</TotalCount>" + file_info(1));
    source.next_index = 1;
    // Copying resets next_index from 1 to 0 and takes the files from source.
    PROTO_PLAYBACK_QUERY_RESP_ copy(source);
    EXPECT_EQ(+copy.next_index, 0u);
    EXPECT_EQ(+source.not_owner, 1);
    source.clear();  // frees nothing: the copy owns the files
    ASSERT_NE(+copy.files, nullptr);
    // TotalCount is 2 but only FileInfo1 was given, so files[0] is filled.
    EXPECT_STREQ(copy.files[0]->FileName, "rec.qvv");
    // The record is allocated and freed through mem_create_object and mem_delete_object, before
    // copy and source leave scope.
    auto* kept = mem_create_object<PROTO_PLAYBACK_QUERY_RESP_>();
    *kept = copy;
    EXPECT_EQ(+kept->TotalCount, 2u);
    mem_delete_object(kept);
}

}  // namespace
