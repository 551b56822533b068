// Alarm history pages with their pooled records, system notices, one alarm,
// the unread count, marking read and deleting, against the simulated
// platform.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/websvc_errors.h"
#include "server/websvc_limits.h"
#include "websvc_support/handler_fixture.h"
#include "websvc_support/record_fields.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::answer;
using websvc_test::field;
using websvc_test::val;
using websvc_test::WebsvcTest;

// An alarm entry; fields left empty are not written at all.
std::string alarm_json(const std::string& id, const std::string& content, const char* state,
                       const char* dtime) {
    std::string j = R"({"ID": ")" + id + R"(", "ImageUrl": "http://img/)" + id +
                    R"(", "Content": ")" + content + R"(", "SN": "SN)" + id +
                    R"(", "DeviceName": "Cam )" + id + "\"";
    // A null State or Dtime leaves its key out. An empty string still writes the key with an empty
    // value, which is a different case in the tests.
    if (state) j += R"(, "State": ")" + std::string(state) + "\"";
    if (dtime) j += R"(, "Dtime": ")" + std::string(dtime) + "\"";
    return j + "}";
}

// Builds the simulated platform's account: no session is required, pages hold page_size alarms,
// and the notice list defaults to empty.
std::string alarms_fixture(const std::vector<std::string>& alarms, int page_size,
                           const std::string& notices = "[]") {
    std::string list;
    // A comma goes only between entries, so {"a", "b"} becomes "a,b".
    for (const auto& a : alarms) list += (list.empty() ? "" : ",") + a;
    return R"({"require_session": false, "alarm_page_size": )" + std::to_string(page_size) +
           R"(, "alarms": [)" + list + R"(], "notices": )" + notices + "}";
}

class AlarmTest : public WebsvcTest {
protected:
    // Asks for one page of alarm history between the start "s" and the end "e", and returns the
    // answer the callback delivers.
    websvc_test::answer_t page(int index = 0) {
        return run([&](callback_m* d) { ws_.get_alarm_history("s", "e", index, d); });
    }
    // Reads the i-th pooled record through its pointer. The index must stay below the pool size,
    // which can be larger than the page's count.
    const _AlarmHistoryInfo& at(std::size_t i) const { return *(*ws_.get_alarm_history_list())[i]; }
};

// The pool grows to ten records and is then reused for smaller pages. The pointer vector stays
// identical, and records beyond the current count keep what an earlier page wrote into them.
TEST_F(AlarmTest, PagesOfTenFiveAndEightReuseTheirRecords) {
    std::vector<std::string> ten, five, eight;
    for (int i = 0; i < 10; ++i)
        ten.push_back(alarm_json("A" + std::to_string(i), "first", "1", "2015-08-01 10:00:00"));
    for (int i = 0; i < 5; ++i)
        // No Dtime and no State: the texts are emptied, the State kept.
        five.push_back(alarm_json("B" + std::to_string(i), "second", nullptr, nullptr));
    for (int i = 0; i < 8; ++i)
        eight.push_back(alarm_json("C" + std::to_string(i), "third", i % 2 ? "" : "0", "t3"));

    load(alarms_fixture(ten, 10));
    ASSERT_EQ(page(), answer(0, true));
    EXPECT_EQ(ws_.get_alarm_history_count(), 10);
    ASSERT_EQ(ws_.get_alarm_history_list()->size(), 10u);
    // A copy of the pointers, so later pages can be checked to reuse the same records rather than
    // allocate new ones.
    const std::vector<_AlarmHistoryInfo*> records = *ws_.get_alarm_history_list();
    EXPECT_EQ(field(at(9).ID, 50), "A9");
    EXPECT_EQ(field(at(9).ImageUrl, 512), "http://img/A9");
    EXPECT_EQ(field(at(9).SN, 14), "SNA9");
    EXPECT_EQ(field(at(9).DeviceName, 128), "Cam A9");
    EXPECT_EQ(val(at(9).State), 1);
    EXPECT_EQ(field(at(9).Dtime, 20), "2015-08-01 10:00:00");

    load(alarms_fixture(five, 10));
    ASSERT_EQ(page(), answer(0, true));
    EXPECT_EQ(ws_.get_alarm_history_count(), 5);
    EXPECT_EQ(*ws_.get_alarm_history_list(), records) << "records reused, none allocated";
    EXPECT_EQ(field(at(0).ID, 50), "B0");
    EXPECT_EQ(field(at(4).Content, 1024), "second");
    EXPECT_EQ(field(at(4).Dtime, 20), "") << "a reused record's texts are emptied";
    EXPECT_EQ(val(at(4).State), 1) << "its State is kept";
    // With a count of 5, index 5 still holds the first page's A5.
    EXPECT_EQ(field(at(5).ID, 50), "A5") << "beyond the count: the earlier page";

    load(alarms_fixture(eight, 10));
    ASSERT_EQ(page(), answer(0, true));
    EXPECT_EQ(ws_.get_alarm_history_count(), 8);
    EXPECT_EQ(*ws_.get_alarm_history_list(), records);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(field(at(i).ID, 50), "C" + std::to_string(i));
        EXPECT_EQ(val(at(i).State), i % 2 ? -1 : 0) << "an empty State is -1";
    }

    // An empty page: count 0, records kept. A failed page: nothing changes.
    load(alarms_fixture({}, 10));
    ASSERT_EQ(page(), answer(0, true));
    EXPECT_EQ(ws_.get_alarm_history_count(), 0);
    // An empty page sets the count to 0 but keeps all ten pooled records.
    EXPECT_EQ(ws_.get_alarm_history_list()->size(), 10u);
    load(alarms_fixture(eight, 10));
    ASSERT_EQ(page(), answer(0, true));
    // The platform now closes the connection, and next answers with a response that has no result.
    // Both give a bad reply, and the count and records of the 8-entry page stay as they were.
    script("GetAlarmHistory close");
    EXPECT_EQ(page(), answer(static_cast<int>(k_websvc_bad_reply), false));
    script(
        R"(GetAlarmHistory body <soap:Envelope><soap:Body><GetAlarmHistoryResponse /></soap:Body></soap:Envelope>)");
    EXPECT_EQ(page(), answer(static_cast<int>(k_websvc_bad_reply), false));
    EXPECT_EQ(ws_.get_alarm_history_count(), 8);
    EXPECT_EQ(field(at(7).ID, 50), "C7");
}

// Page records have small fields. The 1500-character Content keeps 1023, the 200-character ID
// keeps 49, a 28-character Dtime keeps the 19 that fit in 20 bytes, and a 20-character SN keeps
// 13. The single alarm has wider ID and Dtime fields: 127 characters of the ID and the whole
// Dtime.
TEST_F(AlarmTest, LongTextsAreCutToTheirFields) {
    const std::string content(1500, 'c');
    const std::string id(200, 'i');
    load(alarms_fixture({alarm_json(id, content, "1", "2015-08-01 10:00:00 and more"),
                         R"({"ID": "x", "SN": "SN123456789012345678"})"},
                        10));
    ASSERT_EQ(page(), answer(0, true));
    EXPECT_EQ(field(at(0).Content, 1024), content.substr(0, 1023));
    EXPECT_EQ(at(0).Content[1023], '\0');
    EXPECT_EQ(field(at(0).ID, 50), id.substr(0, 49));
    EXPECT_EQ(field(at(0).Dtime, 20), "2015-08-01 10:00:00");
    EXPECT_EQ(field(at(1).SN, 14), "SN12345678901");

    const auto [code, alarm] =
        run_as<int, _AlarmInfo>([&](callback_m* d) { ws_.get_alarm(id.c_str(), d); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(field(alarm.ID, 128), id.substr(0, 127));
    EXPECT_EQ(field(alarm.Content, 1024), content.substr(0, 1023));
    EXPECT_EQ(field(alarm.Dtime, 64), "2015-08-01 10:00:00 and more");
    EXPECT_EQ(val(alarm.State), 1);
}

// A GetAlarm response with no result must answer exactly once, with the bad-reply code and an
// all-zero record.
TEST_F(AlarmTest, OneAlarmWithoutResultAnswersOnce) {
    load(alarms_fixture({}, 10));
    script(
        R"(GetAlarm body <soap:Envelope><soap:Body><GetAlarmResponse /></soap:Body></soap:Envelope>)");
    int calls = 0;
    int code = 0;
    bool zero = false;
    bas::TAsynWaiter<void()> waiter;
    bas::callback<void()> done_waiter(waiter);
    // Counts every answer and records the last code, and whether the record equals a
    // value-initialized one.
    bas::callback<void(int, _AlarmInfo)> done([&](int c, _AlarmInfo r) {
        ++calls;
        code = c;
        const _AlarmInfo empty{};
        zero = std::memcmp(&r, &empty, sizeof r) == 0;
        done_waiter.call();
    });
    ws_.get_alarm("x", done);
    ASSERT_EQ(waiter.wait(websvc_test::k_answer_wait_ms), k_event_signalled);
    // Anything more would have come before the next request's answer.
    EXPECT_EQ(run_int([&](callback_m* d) { ws_.get_alarm_history_unread_count(d); }),
              std::make_tuple(0, 0));
    // Read only after the unread-count request has been answered, so any second GetAlarm answer
    // would already have been counted.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, static_cast<int>(k_websvc_bad_reply));
    EXPECT_TRUE(zero);
}

// Alarms a1 and a2 start with State 0 and a3 with 1, so the first unread count is 2.
TEST_F(AlarmTest, UnreadCountMarkingAndDeleting) {
    load(alarms_fixture({alarm_json("a1", "x", "0", "t"), alarm_json("a2", "y", "0", "t"),
                         alarm_json("a3", "z", "1", "t")},
                        10));
    const auto unread = [&] {
        return run_int([&](callback_m* d) { ws_.get_alarm_history_unread_count(d); });
    };
    const auto mark = [&](const char* id) {
        return run_int([&](callback_m* d) { ws_.mark_alarm_history_read(id, d); });
    };
    EXPECT_EQ(unread(), std::make_tuple(0, 2));
    EXPECT_EQ(mark("a1"), std::make_tuple(0, 0));
    EXPECT_STREQ(ws_.get_describe(), "") << "a Code of 0 leaves the description";
    EXPECT_EQ(unread(), std::make_tuple(0, 1));
    EXPECT_EQ(mark("nope"), std::make_tuple(0, 2));
    EXPECT_STREQ(ws_.get_describe(), "No such alarm");
    EXPECT_EQ(run_int([&](callback_m* d) { ws_.mark_alarm_history_all_read(d); }),
              std::make_tuple(0, 0));
    EXPECT_EQ(unread(), std::make_tuple(0, 0));
    // From here on, scripted replies replace the platform's answer for the named operation. The
    // expectations show which shape of reply gives 0 and which gives -99.
    script("GetAlarmHistoryUnReadCount result");
    EXPECT_EQ(unread(), std::make_tuple(0, -99));
    script("MarkAlarmHistroyRead result");
    // A result with no Code element reads as 0, but an empty Code reads as -99.
    EXPECT_EQ(mark("a1"), std::make_tuple(0, 0)) << "no Code";
    script("MarkAlarmHistroyRead result <Code />");
    EXPECT_EQ(mark("a1"), std::make_tuple(0, -99)) << "an empty Code";
    script("MarkAlarmHistroyRead close");
    EXPECT_EQ(mark("a1"), std::make_tuple(static_cast<int>(k_websvc_bad_reply), -99));

    const auto remove = [&](const char* id) {
        // Only the code matters here. The outcome text is checked through get_describe after each
        // call.
        return std::get<0>(run_as<int>([&](callback_m* d) { ws_.delete_alarm_history(id, d); }));
    };
    EXPECT_EQ(remove("a2"), 0);
    EXPECT_STREQ(ws_.get_describe(), "Deleted");
    EXPECT_EQ(remove("a2"), 2);
    EXPECT_STREQ(ws_.get_describe(), "No such alarm");
}

// A reused notice record is overwritten only for the fields the new entry has. Here n3 has no
// title or dtime, so the record keeps t1 and d1, and the pool stays at two records while the count
// drops to 1.
TEST_F(AlarmTest, NoticesKeepFieldsTheNewEntryLacks) {
    load(alarms_fixture({}, 10,
                        R"([{"ID": "n1", "content": "c1", "title": "t1", "dtime": "d1"},
                            {"ID": "n2", "content": "c2", "title": "t2", "dtime": "d2"}])"));
    const auto notices = [&] {
        return run([&](callback_m* d) { ws_.get_system_notification_info("s", "e", d); });
    };
    ASSERT_EQ(notices(), answer(0, true));
    EXPECT_EQ(ws_.get_sys_noti_info_count(), 2);
    load(alarms_fixture({}, 10, R"([{"ID": "n3", "content": "c3"}])"));
    ASSERT_EQ(notices(), answer(0, true));
    EXPECT_EQ(ws_.get_sys_noti_info_count(), 1);
    const _SysNotiInfo& n = *(*ws_.get_sys_noti_info_list())[0];
    EXPECT_EQ(field(n.ID, 50), "n3");
    EXPECT_EQ(field(n.content, 1024), "c3");
    EXPECT_EQ(field(n.title, 512), "t1") << "a reused notice is not emptied";
    EXPECT_EQ(field(n.dtime, 20), "d1");
    EXPECT_EQ(ws_.get_sys_noti_info_list()->size(), 2u);
}

using websvc_test::HandlerTest;

// The reply lists 50 more entries than k_websvc_max_page_entries, but both the count and the
// pooled list stop at that bound.
TEST_F(HandlerTest, APageReadsAtMostTheBoundOfEntries) {
    std::string entries;
    // Empty entries are enough, because only their number is under test.
    for (int i = 0; i < k_websvc_max_page_entries + 50; ++i) entries += "<a />";
    const auto [code, filled] = answer_of<int, bool>([&](callback_m* d) {
        s_->OnGetAlarmHistory(0, websvc_test::reply("GetAlarmHistory", entries).c_str(), d);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(filled);
    EXPECT_EQ(s_->GetAlarmListCount_(), k_websvc_max_page_entries);
    EXPECT_EQ(s_->GetAlarmList_()->size(), static_cast<std::size_t>(k_websvc_max_page_entries));
}

}  // namespace
