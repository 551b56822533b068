/*
 * Checks CXml, a cursor into an XML document that it can build, encode to text and decode from
 * text. Copies and assignments share the document but keep separate cursors; find_all's search
 * state travels with a copied cursor and is dropped when new content is decoded or a new root is
 * made. Most getters fall back to a default when there is no cursor. Returned text goes through
 * take, whose result is compared with std::nullopt or a std::string.
 */
#include "bas/cxml.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "support/taken_text.h"

namespace {

using test_support::take;

// encode puts this declaration line before the root in every expected text.
constexpr const char* k_declaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// A device-protocol-like message with three Area elements, one nested.
constexpr const char* k_areas =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
    "<Message Version=\"1.0\">"
    "<Header><CmdType>AreaQuery</CmdType><Seq>17</Seq></Header>"
    "<Body>"
    "<Area ID=\"1\"><Name>door</Name><Armed>TRUE</Armed></Area>"
    "<Group><Area ID=\"2\"><Name>\"yard\"</Name><Armed>false</Armed></Area></Group>"
    "<Area ID=\"3\"><Name>hall</Name><Armed>1</Armed></Area>"
    "</Body>"
    "</Message>";

TEST(CXml, FreshCursorDefaults) {
    CXml c;
    EXPECT_FALSE(c.valid());
    // With no cursor each getter returns the default passed in.
    EXPECT_EQ(c.get_int(5), 5);
    EXPECT_EQ(c.get_int64(-5), -5);
    EXPECT_TRUE(c.get_bool(true));
    // The attribute reader answers 0 without a cursor, whatever the default.
    EXPECT_EQ(c.get_attribute_int("n", 5), 0);
    EXPECT_EQ(c.child_count(), 0);
    EXPECT_FALSE(c.find_all("anything"));
    EXPECT_FALSE(c.first_child("a"));
    EXPECT_FALSE(c.next_sibling("a"));
    EXPECT_EQ(c.get_string(), nullptr);
    EXPECT_EQ(c.get_attribute("n"), nullptr);
    // A building chain without a cursor does nothing.
    c.new_child("A", "1").set_attribute("k", "v").set_int(3).get_parent().new_child("B", nullptr);
    EXPECT_FALSE(c.valid());
    // With no document there is nothing to encode, and take gives std::nullopt.
    EXPECT_EQ(take(c.encode()), std::nullopt);
}

TEST(CXml, BuildsTheMessageTextByteForByte) {
    CXml c;
    // new_root and new_child move the cursor to the element they create, and get_parent moves it
    // back up, so B becomes a second child of Message.
    c.new_root("Message", "1.0", "utf-8", "")
        .new_child("A", "1")
        .get_parent()
        .new_child("B", nullptr);
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.child_count(), 0);  // on B
    // Children are indented four spaces per level, and a null text gives a self-closing element.
    EXPECT_EQ(take(c.encode()), std::string(k_declaration) +
                                    "<Message>\n"
                                    "    <A>1</A>\n"
                                    "    <B />\n"
                                    "</Message>\n");
    c.get_parent();
    EXPECT_EQ(c.child_count(), 2);
}

TEST(CXml, BuildsNestedGroupsWithAttributesAndNumbers) {
    CXml c;
    // The version and encoding arguments appear only in the declaration, so the Version attribute
    // has to be set separately.
    c.new_root("Message", "1.0", "utf-8", "").set_attribute("Version", "1.0");
    // Ending on get_parent leaves the cursor on Header, so the following children go under Header,
    // as the expected text shows.
    c.new_child("Header", nullptr).new_child("Seq", nullptr).set_int(17).get_parent();
    c.new_child("Big", nullptr).set_int64(1LL << 40).get_parent();
    c.new_child("On", nullptr).set_bool(true).get_parent();
    c.new_child("Name", nullptr).set_string("a<b&c").set_attribute_int("ID", -4);
    // 1 << 40 prints as 1099511627776, true as 1, and the < and & in the text are escaped.
    EXPECT_EQ(take(c.encode()), std::string(k_declaration) +
                                    "<Message Version=\"1.0\">\n"
                                    "    <Header>\n"
                                    "        <Seq>17</Seq>\n"
                                    "        <Big>1099511627776</Big>\n"
                                    "        <On>1</On>\n"
                                    "        <Name ID=\"-4\">a&lt;b&amp;c</Name>\n"
                                    "    </Header>\n"
                                    "</Message>\n");
}

TEST(CXml, EncodeAndDecodeRoundTrip) {
    CXml out;
    out.new_root("Message", "1.0", "utf-8", "").new_child("Seq", "9").get_parent();
    out.new_child("Name", "x&y").set_attribute("k", "\"q\"");
    const auto text = take(out.encode());
    ASSERT_TRUE(text);
    CXml in;
    // Decode returns 0 on success but places no cursor, so get_root must come before any reading.
    ASSERT_EQ(in.decode(text->c_str()), 0);
    in.get_root();
    // Re-encoding the decoded document reproduces the original bytes.
    EXPECT_EQ(take(in.encode()), text);
    ASSERT_TRUE(in.first_child("Seq"));
    EXPECT_EQ(in.get_int(0), 9);
    ASSERT_TRUE(in.next_sibling("Name"));
    EXPECT_EQ(take(in.get_string()), "x&y");
    EXPECT_EQ(take(in.get_attribute("k")), "\"q\"");  // only texts lose quotes
}

TEST(CXml, ReadsFieldsByNameAndStaysOnAMiss) {
    CXml c;
    ASSERT_EQ(c.decode(k_areas), 0);
    EXPECT_FALSE(c.valid());  // decoding does not place the cursor
    c.get_root();
    // The integer reader stops at the point in "1.0", giving 1.
    EXPECT_EQ(c.get_attribute_int("Version", 0), 1);
    ASSERT_TRUE(c.first_child("Header"));
    // A miss leaves the cursor on Header, so the next first_child still searches Header's
    // children.
    EXPECT_FALSE(c.first_child("Missing"));
    EXPECT_FALSE(c.first_child("cmdtype"));  // exact names only
    ASSERT_TRUE(c.first_child("CmdType"));
    EXPECT_EQ(take(c.get_string()), "AreaQuery");
    EXPECT_FALSE(c.next_sibling("Missing"));
    EXPECT_EQ(take(c.get_string()), "AreaQuery");  // still there
    ASSERT_TRUE(c.next_sibling("Seq"));
    EXPECT_EQ(c.get_int(0), 17);
    // get_root returns the cursor, so the count chains; Message has two children, Header and Body.
    EXPECT_EQ(c.get_root().child_count(), 2);
}

TEST(CXml, FirstChildMissesOtherCaseWhileFindAllHits) {
    CXml c;
    ASSERT_EQ(c.decode("<Message><Sn>A1</Sn></Message>"), 0);
    c.get_root();
    // first_child matches exact names only, while find_all ignores case, so "sn" finds Sn.
    EXPECT_FALSE(c.first_child("sn"));
    ASSERT_TRUE(c.find_all("sn"));
    EXPECT_EQ(take(c.get_string()), "A1");
}

TEST(CXml, FindAllVisitsEveryMatchThenStartsAfresh) {
    CXml c;
    ASSERT_EQ(c.decode(k_areas), 0);
    for (int round = 0; round < 2; ++round) {
        c.get_root();
        std::string ids;
        while (c.find_all("Area")) ids += std::to_string(c.get_attribute_int("ID", 0));
        EXPECT_EQ(ids, "123");
        // The cursor stays on the last match after the search ended.
        EXPECT_EQ(c.get_attribute_int("ID", 0), 3);
    }
}

TEST(CXml, RepeatedElementsThroughACopiedCursor) {
    CXml c;
    ASSERT_EQ(c.decode("<r><a>1</a><b/><a>2</a><a>3</a></r>"), 0);
    c.get_root();
    // The copy starts at the same position but moves on its own.
    CXml walk = c;
    std::string seen;
    for (bool more = walk.first_child("a"); more; more = walk.next_sibling("a"))
        seen += std::to_string(walk.get_int(0));
    EXPECT_EQ(seen, "123");
    // r has four children: three a elements and one b.
    EXPECT_EQ(c.child_count(), 4);  // the original stayed on the root
}

TEST(CXml, CopiesShareTheDocumentButNotTheCursor) {
    auto original = std::make_unique<CXml>();
    original->new_root("Message", "1.0", "utf-8", "").new_child("A", "1");
    CXml copy(*original);
    // The copy climbs to Message and adds B, while the original stays on A.
    copy.get_parent().new_child("B", "2");
    // The original is still on A; the copy's child is in the same document.
    EXPECT_EQ(original->get_int(0), 1);
    EXPECT_EQ(copy.get_int(0), 2);
    // Both cursors encode the one shared document, so the texts match.
    EXPECT_EQ(take(original->encode()), take(copy.encode()));
    original.reset();
    // The copy keeps the document alive on its own.
    EXPECT_EQ(copy.get_root().child_count(), 2);

    CXml other;
    other.new_root("Other", "1.0", "utf-8", "");
    other = copy;  // gives up its own document
    const CXml& same = other;
    // Self-assignment must keep the document, which the first_child that follows relies on.
    other = same;
    ASSERT_TRUE(other.first_child("B"));
    EXPECT_EQ(other.get_int(0), 2);
}

TEST(CXml, AssignmentMidSearchContinuesTheSearch) {
    CXml first;
    ASSERT_EQ(first.decode(k_areas), 0);
    first.get_root();
    ASSERT_TRUE(first.find_all("Area"));
    EXPECT_EQ(first.get_attribute_int("ID", 0), 1);
    ASSERT_TRUE(first.find_all("Area"));
    EXPECT_EQ(first.get_attribute_int("ID", 0), 2);

    CXml second;
    // Assignment copies the search state too, so second resumes after Area 2.
    second = first;
    std::string rest;
    while (second.find_all("Area")) rest += std::to_string(second.get_attribute_int("ID", 0));
    EXPECT_EQ(rest, "3");
    // The first cursor's own state went on untouched.
    ASSERT_TRUE(first.find_all("Area"));
    EXPECT_EQ(first.get_attribute_int("ID", 0), 3);
    EXPECT_FALSE(first.find_all("Area"));
}

TEST(CXml, DecodeFailuresReturnMinusOne) {
    CXml c;
    // Empty, null and non-XML input all fail with -1, and a failed decode leaves no root behind.
    EXPECT_EQ(c.decode(""), -1);
    EXPECT_EQ(c.decode(nullptr), -1);
    EXPECT_EQ(c.decode("hello"), -1);
    EXPECT_FALSE(c.get_root().valid());
    // Mismatched and unclosed tags fail, while a lone self-closing root is a full document.
    EXPECT_EQ(c.decode("<Message><Header></Message>"), -1);
    EXPECT_EQ(c.decode("<Message><Header>"), -1);
    EXPECT_EQ(c.decode("<Message/>"), 0);
    EXPECT_TRUE(c.get_root().valid());
}

TEST(CXml, ReplacingTheContentDropsThisCursorAndItsSearch) {
    CXml c;
    ASSERT_EQ(c.decode(k_areas), 0);
    c.get_root();
    ASSERT_TRUE(c.find_all("Area"));  // a search with a resume point
    // Decoding new content drops the cursor and the search begun in the old content.
    ASSERT_EQ(c.decode("<r><Area ID=\"7\"/></r>"), 0);
    EXPECT_FALSE(c.valid());
    c.get_root();
    ASSERT_TRUE(c.find_all("Area"));  // a new search in the new content
    EXPECT_EQ(c.get_attribute_int("ID", 0), 7);
    EXPECT_FALSE(c.find_all("Area"));

    ASSERT_EQ(c.decode(k_areas), 0);
    c.get_root();
    ASSERT_TRUE(c.find_all("Area"));
    // new_root drops the search too, so find_all starts over and finds only the single new Area.
    c.new_root("Message", "1.0", "utf-8", "").new_child("Area", nullptr).get_parent();
    EXPECT_TRUE(c.find_all("Area"));
    EXPECT_FALSE(c.find_all("Area"));
}

TEST(CXml, ReadsQuotedBoolsAndNumbers) {
    CXml c;
    ASSERT_EQ(c.decode(k_areas), 0);
    struct {
        int id;
        const char* name;
        bool armed;
    } expected[] = {{1, "door", true}, {2, "yard", false}, {3, "hall", true}};
    c.get_root();
    for (const auto& e : expected) {
        ASSERT_TRUE(c.find_all("Area"));
        EXPECT_EQ(c.get_attribute_int("ID", 0), e.id);
        // The test relies on navigating a copy to leave c on its Area, with its find_all search
        // intact for the next round.
        CXml field = c;
        ASSERT_TRUE(field.first_child("Name"));
        EXPECT_EQ(take(field.get_string()), e.name);
        ASSERT_TRUE(field.next_sibling("Armed"));
        // The default is the opposite of the expected value, so a value that falls back to the
        // default fails the check.
        EXPECT_EQ(field.get_bool(!e.armed), e.armed);
    }
}

}  // namespace
