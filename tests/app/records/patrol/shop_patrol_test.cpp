// The patrol and counting client against scripted replies: what each
// operation answers for each kind of reply, the exact envelope it sends, and
// that user text cannot change the envelope's structure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/records/patrol/QVShopPatrol.h"
#include "app/records/patrol/patrol_reply.h"
#include "tests/app/support/sdk_double.h"

namespace {

// Namespace the client puts on the operation element; the saved-record test expects it as the
// element's xmlns.
const std::string k_ns = "http://example.test/service";

// A reply as the generic call hands it out: CR LF, then the document.
struct Reply {
    // When set, the double fails the call instead of returning text.
    bool none = false;
    std::string xml;
};

// Wraps a body fragment in a SOAP envelope so the client's parsing sees a complete reply.
std::string envelope_with(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>" +
           inner + "</soap:Body></soap:Envelope>";
}

// Replaces the SDK's generic command with a hook that records each operation and body and hands
// out queued replies in order.
class ShopPatrolTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::test::sdk_double().reset();
        qv::test::sdk_double().hooks.sdk_server_common_command =
            [this](sdk_server_handle, const char* op, const char* body, char** reply, int* length) {
                ops.push_back(op);
                bodies.push_back(body);
                // An empty queue or a failing entry makes the call return -1 with no reply; the
                // failing entry is used up so the next queued reply lines up with the next call.
                if (replies.empty() || replies.front().none) {
                    if (!replies.empty()) replies.erase(replies.begin());
                    *reply = nullptr;
                    *length = 0;
                    return -1;
                }
                // The CR LF prefix matches what the generic call delivers, so the client must skip
                // it before parsing.
                const std::string text = "\r\n" + replies.front().xml;
                replies.erase(replies.begin());
                *reply = static_cast<char*>(std::malloc(text.size() + 1));
                std::memcpy(*reply, text.c_str(), text.size() + 1);
                *length = static_cast<int>(text.size());
                return 0;
            };
    }

    QVShopPatrol make(bool signed_in = true) {
        // Any non-null handle lets calls reach the hook; a null one stands for nobody signed in.
        return QVShopPatrol({[signed_in] {
                                 return signed_in ? reinterpret_cast<sdk_server_handle>(0x10)
                                                  : nullptr;
                             },
                             [this](const QString& t) { alerts << t; }, k_ns});
    }
    void answer(const std::string& inner) { replies.push_back({false, envelope_with(inner)}); }
    void answer_raw(const std::string& xml) { replies.push_back({false, xml}); }
    void answer_none() { replies.push_back({true, {}}); }

    std::vector<Reply> replies;
    std::vector<std::string> ops, bodies;
    QStringList alerts;
};

// Counting needs the value's 2 bit: 3 and 2 allow it, 1 and 4 do not; " +6x" reads as 6 (bit set),
// and "abc" reads as 0.
TEST_F(ShopPatrolTest, PowerValueAllowsCountingOnlyWithItsSecondBit) {
    struct Case {
        const char* reply;
        bool allowed;
    } cases[] = {{"3", true},  {"2", true},    {"1", false},
                 {"4", false}, {" +6x", true}, {"abc", false}};
    for (const auto& c : cases) {
        auto patrol = make();
        answer(std::string("<GetPowerValueResponse><GetPowerValueResult>") + c.reply +
               "</GetPowerValueResult></GetPowerValueResponse>");
        EXPECT_EQ(patrol.isPowerOfPedestrianCounting(), c.allowed) << c.reply;
    }
}

TEST_F(ShopPatrolTest, AnswersWithoutTheirElementRepeatThePreviousOne) {
    auto patrol = make();
    answer(
        "<GetPowerValueResponse><GetPowerValueResult>2</GetPowerValueResult>"
        "</GetPowerValueResponse>");
    // A reply without GetPowerValueResult repeats the previous answer, so the second call is still
    // true.
    answer("<GetPowerValueResponse/>");
    answer_raw("not xml");
    EXPECT_TRUE(patrol.isPowerOfPedestrianCounting());
    EXPECT_TRUE(patrol.isPowerOfPedestrianCounting());
    EXPECT_FALSE(patrol.isPowerOfPedestrianCounting());  // a broken reply answers false
    EXPECT_TRUE(patrol.hasPedestrianCountingPower());    // ...and keeps the flag

    // The shop-round Code allows rounds only for 1 and 2; 0 and 3 refuse them.
    for (const auto& [code, allowed] : std::vector<std::pair<std::string, bool>>{
             {"2", true}, {"1", true}, {"0", false}, {"3", false}}) {
        answer("<Code>" + code + "</Code>");
        EXPECT_EQ(patrol.checkForShopRound(), allowed) << code;
    }
    answer("<Nothing/>");
    EXPECT_FALSE(patrol.checkForShopRound());  // the last answer (3) again
}

TEST_F(ShopPatrolTest, PermissionChecksSendNothingWhenNobodyIsSignedIn) {
    auto patrol = make(false);
    // With a null handle neither check sends a request; both answer false without contacting the
    // server.
    EXPECT_FALSE(patrol.isPowerOfPedestrianCounting());
    EXPECT_FALSE(patrol.checkForShopRound());
    EXPECT_TRUE(ops.empty());
}

TEST_F(ShopPatrolTest, PatrolItemsKeepTheLaterIdOfARepeatedNameAndSkipIncompleteItems) {
    auto patrol = make();
    // Items are found at any depth (7 sits inside <x>), the later id of a repeated name replaces
    // the earlier one, and items lacking either ID or Name are skipped regardless of element
    // order.
    answer(
        "<r><ShopPatrolItem><ID>3</ID><Name>门店</Name></ShopPatrolItem>"
        "<x><ShopPatrolItem><ID>7</ID><Name>门店</Name></ShopPatrolItem></x>"
        "<ShopPatrolItem><ID>9</ID></ShopPatrolItem>"
        "<ShopPatrolItem><Name>only</Name></ShopPatrolItem>"
        "<ShopPatrolItem><Name>卫生</Name><ID>4</ID></ShopPatrolItem></r>");
    const auto items = patrol.patroItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 2);
    EXPECT_EQ(items->value(QStringLiteral("门店")), "7");
    EXPECT_EQ(items->value(QStringLiteral("卫生")), "4");
    EXPECT_TRUE(alerts.isEmpty());

    // A failed call gives no map and raises exactly one alert.
    answer_none();
    EXPECT_FALSE(patrol.patroItems());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("获取巡查项失败")});
}

TEST_F(ShopPatrolTest, RecordsAreTheChildTextsInOrderWithCdataAsText) {
    auto patrol = make();
    // Each ShopPatrolInfo becomes its child texts in document order, CDATA read as plain text; the
    // whitespace between records adds no row, and an empty child gives one empty string.
    answer(
        "<GetPatrolHistoryResult><ShopPatrolInfo><a>1</a><b>2</b><c>门店A</c>"
        "<d>http://p/1.jpg</d><e><![CDATA[卫生,安全]]></e><f>2026-12-01T10:00:00.000</f>"
        "</ShopPatrolInfo>\n  <ShopPatrolInfo><a/></ShopPatrolInfo></GetPatrolHistoryResult>");
    const auto page =
        patrol.getDetailPatrolInfo("2026-12-01T00:00:00", "2026-12-07T23:59:59", "", 1);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2);
    EXPECT_EQ(page->at(0).size(), 6);
    EXPECT_EQ(page->at(0).at(4), QStringLiteral("卫生,安全"));
    EXPECT_EQ(page->at(1), QStringList{""});

    // An unparseable reply gives no page at all, while a parsed reply with no records gives an
    // empty list.
    answer_raw("<broken");
    EXPECT_FALSE(patrol.getDetailPatrolInfo("a", "b", "", 2));
    answer("<none/>");
    EXPECT_TRUE(patrol.pedestrianCountings("a", "b", "SN1")->isEmpty());
}

TEST_F(ShopPatrolTest, AddAndRemoveCompletionsFollowTheReplyAndItsCode) {
    auto patrol = make();
    QStringList got;
    auto collect = [&](const QString& t) { got << t; };
    answer("<AddPatrolTypeResponse><Code>0</Code></AddPatrolTypeResponse>");
    patrol.addPatrolItemsByName("门店", collect);  // any parsed reply is "0"
    answer_raw("garbage");
    patrol.addPatrolItemsByName("门店", collect);
    answer_none();
    patrol.addPatrolItemsByName("门店", collect);
    answer("<Code>1</Code>");
    patrol.removePatrolItemsByName("7,9", collect);
    answer("<Code>0</Code>");
    patrol.removePatrolItemsByName("7,9", collect);
    answer("<NoCode/>");
    patrol.removePatrolItemsByName("7", collect);
    answer_none();
    patrol.removePatrolItemsByName("7", collect);
    // Adds: a parsed reply gives "0", garbage and a failed call give "1". Removals: Code 1 gives
    // "0", Code 0 gives "1", a reply without Code gives "0", a failed call gives "1".
    EXPECT_EQ(got, (QStringList{"0", "1", "1", "0", "1", "0", "1"}));
}

TEST_F(ShopPatrolTest, LargestCountOfItemCounts) {
    // No counts at all gives 1, an empty list 0; otherwise column 2's largest value wins, rows too
    // short are skipped and a negative count floors at 0.
    EXPECT_EQ(QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(std::nullopt), 1);
    EXPECT_EQ(QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(QVPatrolRecords{}), 0);
    EXPECT_EQ(QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(
                  QVPatrolRecords{{"", "a", "3"}, {"", "b", "7"}, {"", "c", "0"}, {"short"}}),
              7);
    EXPECT_EQ(
        QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(QVPatrolRecords{{"", "a", "-4"}}), 0);
}

TEST_F(ShopPatrolTest, SavedRecordSendsTheExactEnvelopeWithItsPictureInBase64) {
    auto patrol = make();
    answer("<AddPatrolHistoryResult>1</AddPatrolHistoryResult>");
    // Result 1 means saved; the four bytes FF D8 FF D9 encode as "/9j/" plus "2Q==", giving
    // "/9j/2Q==".
    EXPECT_TRUE(patrol.savedPatrolRecord("G-1", "门口", "3,7", "2026-12-12T09:30:00",
                                         QByteArray("\xff\xd8\xff\xd9", 4)));
    ASSERT_EQ(ops, std::vector<std::string>{"AddPatrolHistory"});
    // The body is compared character for character: fixed namespaces, one element per line, each
    // field in this order.
    EXPECT_EQ(bodies[0],
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
              "<soap:Body>\n"
              "<AddPatrolHistory xmlns=\"http://example.test/service\">\n"
              "<deviceID>G-1</deviceID>\n"
              "<deviceName>门口</deviceName>\n"
              "<patrolTypeIDs>3,7</patrolTypeIDs>\n"
              "<createTime>2026-12-12T09:30:00</createTime>\n"
              "<imageFile>/9j/2Q==</imageFile>\n"
              "</AddPatrolHistory>\n"
              "</soap:Body>\n"
              "</soap:Envelope>\n");

    answer("<AddPatrolHistoryResult>0</AddPatrolHistoryResult>");
    // Result 0 means not saved, and an empty picture still sends an empty imageFile element.
    EXPECT_FALSE(patrol.savedPatrolRecord("G-1", "x", "3", "t", {}));
    EXPECT_NE(bodies[1].find("<imageFile></imageFile>\n"), std::string::npos);
}

TEST_F(ShopPatrolTest, TypedTextCannotAddElementsToTheEnvelope) {
    auto patrol = make();
    answer("<ok/>");
    // Markup characters in the name are written as entities, so the text stays inside one
    // patrolName element; a null completion is accepted.
    patrol.addPatrolItemsByName("a</patrolName><patrolName>b&'\"", nullptr);
    EXPECT_NE(bodies[0].find("<patrolName>a&lt;/patrolName&gt;&lt;patrolName&gt;b&amp;&apos;&quot;"
                             "</patrolName>\n"),
              std::string::npos);
    // The escaped envelope is still one well-formed document with one name.
    int names = 0;
    // Parsing the sent body back checks it is still a well-formed document holding one name.
    qv::patrol::reply_document_t doc(bodies[0]);
    ASSERT_TRUE(doc.ok());
    doc.for_each("patrolName", [&](xmlNode*) { ++names; });
    EXPECT_EQ(names, 1);
}

TEST_F(ShopPatrolTest, ConcurrentCallersEachGetACompleteAnswer) {
    // Many threads at once: the operations run one after another and every
    // caller gets a whole list (ASan/TSan would see a shared list torn).
    auto patrol = make();
    // This hook ignores the queue and answers every call with the same two-day reply, whose second
    // row's third column is "4".
    qv::test::sdk_double().hooks.sdk_server_common_command =
        [](sdk_server_handle, const char*, const char*, char** reply, int* length) {
            const std::string text =
                "\r\n<r><CountedVca><t>2026-12-01T00:00:00</t><i>1</i><o>2</o></CountedVca>"
                "<CountedVca><t>2026-12-02T00:00:00</t><i>3</i><o>4</o></CountedVca></r>";
            *reply = static_cast<char*>(std::malloc(text.size() + 1));
            std::memcpy(*reply, text.c_str(), text.size() + 1);
            *length = static_cast<int>(text.size());
            return 0;
        };
    std::vector<std::thread> threads;
    std::atomic<int> whole{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const auto days = patrol.pedestrianCountings("a", "b", "");
                whole += days && days->size() == 2 && days->at(1).at(2) == "4";
            }
        });
    for (auto& t : threads) t.join();
    // 8 threads of 20 calls each give 160 complete answers.
    EXPECT_EQ(whole.load(), 160);
}

TEST(PatrolIntegerValue, LeadingDecimalWithSign) {
    struct Case {
        const char* text;
        long long value;
    } cases[] = {{"12", 12},
                 {"  -3x", -3},
                 {"+7", 7},
                 {"", 0},
                 {"x1", 0},
                 {"\t 4 5", 4},
                 {"99999999999999999999", 9223372036854775807LL}};
    // Leading spaces and tabs are skipped, one optional sign is read, and digits are read up to
    // the first non-digit ("\t 4 5" gives 4); no digits give 0 and overflow clamps to the largest
    // long long.
    for (const auto& c : cases) EXPECT_EQ(qv::patrol::integer_value(c.text), c.value) << c.text;
}

}  // namespace
