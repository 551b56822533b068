// The alarm page and the system-message page against the SDK double.

#include <gtest/gtest.h>

#include <cstring>

#include "app/records/alarms/alarm_page.h"
#include "app/records/alarms/system_message_request.h"
#include "tests/app/support/sdk_double.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;

// A fixed "today", so rows dated on it read as 今天 plus the time, whatever the real date.
const QDate k_today(2026, 12, 12);

class AlarmFetchTest : public ::testing::Test {
protected:
    // Hooks and set results live in the shared double, so resetting on both sides keeps one test's
    // setup out of the next.
    void SetUp() override { sdk_double().reset(); }
    void TearDown() override { sdk_double().reset(); }
    // Every hook in this file ignores its handle argument.
    sdk_server_handle server_ = reinterpret_cast<sdk_server_handle>(0x20);
};

TEST_F(AlarmFetchTest, PageRowsComeFromTheCachedRecords) {
    auto& h = sdk_double().hooks;
    // The page is built from this count, with one get_alarm_at call per index.
    h.sdk_server_get_alarm_count = [](sdk_server_handle, int* n) {
        *n = 2;
        return 0;
    };
    h.sdk_server_get_alarm_at = [](sdk_server_handle, int i, _AlarmHistoryInfo* r) {
        std::snprintf(r->ID, sizeof r->ID, "id%d", i);
        std::strcpy(r->DeviceName, "门口");
        std::strcpy(r->Content, "移动侦测");
        std::strcpy(r->ImageUrl, "http://img/1.jpg");
        std::strcpy(r->SN, "SN0000000001");
        r->State = i;
        // Row 0 falls the day before k_today and keeps its full date; row 1 falls on k_today.
        std::memcpy(r->Dtime, i ? "2026-12-12T07:00:00" : "2026-12-11T07:00:00", 19);
        // A field the server filled to its last byte reads no further.
        std::memset(r->SN, 'S', sizeof r->SN);
        return 0;
    };
    const auto page = fetch_alarm_page(server_, "s", "e", 2, k_today);
    ASSERT_TRUE(page);
    const auto& rows = *page;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].alert_id, "id0");
    EXPECT_EQ(rows[0].name, QString::fromUtf8("门口"));
    EXPECT_EQ(rows[0].content, QString::fromUtf8("移动侦测"));
    EXPECT_EQ(rows[0].alarmImageUrl, "http://img/1.jpg");
    // The SN field filled to its full size reads back as exactly that many characters and nothing
    // past them.
    EXPECT_EQ(rows[0].sn, QString(14, 'S'));
    EXPECT_EQ(rows[0].is_read, 0);
    EXPECT_EQ(rows[0].time, "2026-12-11 07:00:00");
    EXPECT_EQ(rows[1].is_read, 1);
    EXPECT_EQ(rows[1].time, QString::fromUtf8("今天 07:00:00"));
    const auto call = sdk_double().last("sdk_server_get_alarm_history");
    ASSERT_TRUE(call);
    // The fourth recorded argument of the history call is the page index given, 2.
    EXPECT_EQ(call->args.at(3), "2");
}

TEST_F(AlarmFetchTest, AFailedPageRequestGivesNoPage) {
    sdk_double().set_result("sdk_server_get_alarm_history", SDK_ERR_ALARM_PAGE);
    // A failed history request ends the fetch before the count is read.
    EXPECT_FALSE(fetch_alarm_page(server_, "s", "e", 1, k_today));
    EXPECT_EQ(sdk_double().count("sdk_server_get_alarm_count"), 0);
}

TEST_F(AlarmFetchTest, AFailedUnreadCountReadsAsNone) {
    sdk_double().set_result("sdk_server_get_unread_alarm_count", SDK_ERR_ALARM_UNREAD);
    // An unread count that fails is shown as no counter at all.
    EXPECT_FALSE(unread_display(fetch_unread_count(server_)).counter_visible);
}

TEST_F(AlarmFetchTest, SystemMessagesTravelAsTheEnvelopeAndTheReplyIsFreed) {
    std::string body;
    char* given = nullptr;
    sdk_double().hooks.sdk_server_common_command = [&](sdk_server_handle, const char* op,
                                                       const char* b, char** reply, int* length) {
        EXPECT_STREQ(op, "GetSystemMsg");
        body = b;
        // The reply has a leading CRLF before the XML, and its time carries milliseconds.
        const std::string doc =
            "\r\n<r><MessageData><MsgID>1</MsgID><MsgContent>m</MsgContent>"
            "<Dtime>2026-12-12T01:02:03.000</Dtime></MessageData></r>";
        // Allocated here, so the sdk_free hook can check it receives this same pointer.
        given = static_cast<char*>(std::malloc(doc.size() + 1));
        std::memcpy(given, doc.c_str(), doc.size() + 1);
        *reply = given;
        *length = static_cast<int>(doc.size());
        return 0;
    };
    sdk_double().hooks.sdk_free = [&](void* p) {
        EXPECT_EQ(p, given);
        std::free(p);
        return 0;
    };
    const auto page = fetch_system_messages(server_, 4, k_today);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ((*page)[0].date, QString::fromUtf8("今天 01:02:03"));
    // The page index travels inside the request body as its own element.
    EXPECT_NE(body.find("<pageIndex>4</pageIndex>\n"), std::string::npos);
    // The reply is freed exactly once.
    EXPECT_EQ(sdk_double().count("sdk_free"), 1);

    // A failed command with a null, empty reply gives no page.
    sdk_double().hooks.sdk_server_common_command = [](sdk_server_handle, const char*, const char*,
                                                      char** reply, int* length) {
        *reply = nullptr;
        *length = 0;
        return SDK_ERR_WEB_FAILED;
    };
    EXPECT_FALSE(fetch_system_messages(server_, 5, k_today));
}

}  // namespace
}  // namespace qv::app
