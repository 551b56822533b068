// Display forms of the server's times, the alarm window, the unread counter
// and the system-message envelope and reply.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "app/records/alarms/alarm_page.h"
#include "app/records/alarms/alarm_time_text.h"
#include "app/records/alarms/system_message_request.h"

namespace qv::app {
namespace {

// A fixed today makes the day-dependent forms repeatable: a time on this date shows with the today
// prefix and its clock part, and a time on any other date shows in full as date and time.
const QDate k_today(2026, 12, 12);

TEST(AlarmTimeText, DisplayFormsByPatternAndDay) {
    // Each row picks the parser, system-message or alarm, and gives the exact text expected. By
    // the rows, a system time must carry milliseconds and shows without them. An alarm time takes
    // either a T or a blank between date and time. Empty, non-date or out-of-range text shows as
    // an empty string.
    struct Case {
        bool system;
        const char* text;
        const char* shown;
    } cases[] = {
        {true, "2026-12-12T08:30:05.123", "今天 08:30:05"},
        {true, "2026-12-11T23:59:59.000", "2026-12-11 23:59:59"},
        {true, "2026-12-12T08:30:05", ""},  // a message time needs its milliseconds
        {false, "2026-12-12T08:30:05", "今天 08:30:05"},
        {false, "2026-12-11T08:30:05", "2026-12-11 08:30:05"},
        {false, "2026-12-11 08:30:05", "2026-12-11 08:30:05"},
        {false, "", ""},
        {false, "yesterday", ""},
        {false, "2026-13-40T08:30:05", ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString shown =
            c.system ? system_time_display(text, k_today) : alarm_time_display(text, k_today);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
    }
}

// The end is now written with a T separator and three-digit milliseconds. The start is 7,776,000
// seconds earlier, which is 90 × 86,400, computed with addSecs so the expectation is that exact
// instant rather than a hand-written date.
TEST(AlarmTimeText, WindowIsNinetyDaysEndingNowInLocalTime) {
    // Seven milliseconds check the zero padding: the end reads .007, not .7.
    const QDateTime now(QDate(2026, 3, 1), QTime(8, 30, 0, 7));
    const AlarmWindow w = alarm_window(now);
    EXPECT_EQ(w.end, "2026-03-01T08:30:00.007");
    EXPECT_EQ(w.start, now.addSecs(-7'776'000).toString("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// By the rows, counts of 100 and more read 99+, the flag shows from 3 upward, and zero or a
// negative count hides the counter. The badge is expected to be set exactly when the counter is
// visible.
TEST(AlarmCounter, CounterBadgeAndFlagByUnreadCount) {
    struct Case {
        int count;
        bool visible;
        const char* text;
        bool flag;
    } cases[] = {
        {150, true, "99+", true}, {100, true, "99+", true}, {99, true, "99", true},
        {3, true, "3", true},     {2, true, "2", false},    {1, true, "1", false},
        {0, false, "", false},    {-1, false, "", false},  // a failed count reads as none
    };
    for (const Case& c : cases) {
        const UnreadDisplay d = unread_display(c.count);
        EXPECT_EQ(d.counter_visible, c.visible) << c.count;
        EXPECT_EQ(d.badge_set, c.visible) << c.count;
        EXPECT_EQ(d.counter_text, QString::fromUtf8(c.text)) << c.count;
        EXPECT_EQ(d.flag_shown, c.flag) << c.count;
    }
}

// The envelope is compared whole, so every newline, the attribute order and the newline after the
// closing tag are part of the contract. The second argument becomes the xmlns of GetSystemMsg and
// the page number becomes its pageIndex text.
TEST(SystemMessages, EnvelopeIsTheWholeSoapDocumentLineByLine) {
    EXPECT_EQ(system_message_envelope(3, "http://ns.example/service").toStdString(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
              "<soap:Body>\n"
              "<GetSystemMsg xmlns=\"http://ns.example/service\">\n"
              "<pageIndex>3</pageIndex>\n"
              "</GetSystemMsg>\n"
              "</soap:Body>\n"
              "</soap:Envelope>\n");
}

// A reply carries CR and LF ahead of the XML document. Adding them here gives
// system_messages_of_reply the same shape the scripted platform in the screen tests returns.
std::string reply_of(const std::string& document) {
    return "\r\n" + document;
}

// A MessageData nested inside an unrelated element is still found, and messages keep document
// order. A message with no MsgContent gets empty content, and one whose Dtime does not parse gets
// an empty date, yet both stay in the page.
TEST(SystemMessages, EveryMessageDataAtAnyDepthInDocumentOrder) {
    const std::string doc =
        "<?xml version=\"1.0\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<GetSystemMsgResponse><GetSystemMsgResult>"
        "<MessageData><MsgID>a1</MsgID><MsgContent>维护通知</MsgContent>"
        "<Dtime>2026-12-12T09:00:00.000</Dtime></MessageData>"
        "<Other><MessageData><MsgID>a2</MsgID><Dtime>bad</Dtime></MessageData></Other>"
        "</GetSystemMsgResult></GetSystemMsgResponse></soap:Body></soap:Envelope>";
    const std::string reply = reply_of(doc);
    const auto page =
        system_messages_of_reply(reply.data(), static_cast<int>(reply.size()), k_today);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[0].guid, "a1");
    EXPECT_EQ((*page)[0].content, QString::fromUtf8("维护通知"));
    EXPECT_EQ((*page)[0].date, QString::fromUtf8("今天 09:00:00"));
    EXPECT_EQ((*page)[1].guid, "a2");
    EXPECT_TRUE((*page)[1].content.isEmpty());
    EXPECT_TRUE((*page)[1].date.isEmpty());
}

// A null buffer, lengths covering only the leading CR LF or less, a negative length and a non-XML
// document all give no page. A well-formed document with no MessageData gives a present but empty
// page, so a caller can tell a failure from an empty result.
TEST(SystemMessages, ShortMissingOrNonXmlRepliesGiveNoPage) {
    const std::string not_xml = reply_of("HTTP error 500 <html");
    EXPECT_FALSE(system_messages_of_reply(nullptr, 0, k_today));
    EXPECT_FALSE(system_messages_of_reply("\r", 1, k_today));
    EXPECT_FALSE(system_messages_of_reply("\r\n", 2, k_today));
    EXPECT_FALSE(system_messages_of_reply("", -5, k_today));
    EXPECT_FALSE(
        system_messages_of_reply(not_xml.data(), static_cast<int>(not_xml.size()), k_today));
    const std::string empty_doc = reply_of("<r/>");
    const auto page =
        system_messages_of_reply(empty_doc.data(), static_cast<int>(empty_doc.size()), k_today);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->empty());
}

// A real file is written so that an external entity, if it were resolved, would put its text into
// the content. The expected abc shows that both the external and the internal reference add
// nothing.
TEST(SystemMessages, EntitiesAreNeitherLoadedNorExpanded) {
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOPSECRET");
    secret.close();
    const std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" +
                            secret.fileName().toStdString() +
                            "\"><!ENTITY in \"INTERNAL\">]><r><MessageData><MsgID>x</MsgID>"
                            "<MsgContent>a&ext;b&in;c</MsgContent></MessageData></r>";
    // parse_system_messages takes the bare document, without the CR LF that
    // system_messages_of_reply expects, and takes its length as a size.
    const auto page = parse_system_messages(doc.data(), doc.size(), k_today);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ((*page)[0].content, "abc");
}

}  // namespace
}  // namespace qv::app
