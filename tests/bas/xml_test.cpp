/*
 * Exercises the xml document object: decoding text into a tree, building nodes, reading and
 * writing values and attributes, walking and searching the tree, and encoding it back. Each XmlDoc
 * test gets a fresh instance in SetUp and releases it in TearDown. Every text the object hands out
 * passes through take, which frees it and keeps null apart from an empty string. decoded_root is
 * the usual entry point: it decodes, reports a nonzero result without stopping, and returns
 * whatever root results.
 */
#include "bas/xml.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "bas/class_record.h"
#include "support/record_chain.h"
#include "support/taken_text.h"

namespace {

using test_support::take;

// One document object per test, reached only through its registered table.
class XmlDoc : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test calls through an unregistered
        // table.
        ASSERT_NE(xml_r::xml_vtbl(), nullptr);
        x.x_new_instance();
    }
    void TearDown() override { x.release(); }

    // A failed decode is reported along with its text but is not fatal. Callers that need a real
    // tree assert on the returned root themselves.
    void* decoded_root(const char* text) {
        EXPECT_EQ(x.decode_string(text), 0) << text;
        return x.get_root();
    }
    std::optional<std::string> text_of(void* node) { return take(x.get_string(node)); }
    std::optional<std::string> encoded() { return take(x.encode_string()); }

    xml_r x;
};

// Besides checking the chain, this drives an object through the raw interface table, with the
// object passed first to each slot. retain returning 2 means create started the count at 1, and
// two releases bring it to 0.
TEST(XmlRecord, ObjectTableFollowsTheThirtyFourSlots) {
    test_support::expect_interface_then_object_table<xml_r>("uid.impl.xml.xml");
    const xml_vtbl_t* intf = xml_r::xml_vtbl();
    ASSERT_NE(intf, nullptr);
    const object_vtbl_t* object = xml_r::object_vtbl();
    EXPECT_STREQ(object->hdr.uid, k_uid_object);
    // First and last slots in their places.
    void* obj = object->create();
    EXPECT_EQ(intf->decode_string(obj, "<a>7</a>"), 0);
    void* root = intf->get_root(obj);
    intf->set_int64(obj, intf->new_child(obj, root, "b", nullptr), 5);
    EXPECT_EQ(intf->get_int(obj, intf->last_child(obj, root, "b"), 0), 5);
    EXPECT_EQ(object->retain(obj), 2);
    EXPECT_EQ(object->release(obj), 1);
    EXPECT_EQ(object->release(obj), 0);
}

TEST_F(XmlDoc, DecodeRefusesEmptyMalformedAndNull) {
    const char* bad[] = {"",         "   ",     "hello",  "<a>",         "<a>x</b>",
                         "<a x=1 /", "<a><!--", "<a b/>", "<a b=\"1'/>", "<a>&#</a"};
    for (const char* text : bad) {
        // The known document is reloaded before each bad text, so the check below sees what this
        // failure did, not an earlier one.
        ASSERT_NE(decoded_root("<old/>"), nullptr);
        EXPECT_EQ(x.decode_string(text), -1) << text;
        // The old content is gone either way; what the parser read before
        // the fault may stay.
        void* root = x.get_root();
        if (root) {
            EXPECT_STRNE(x.get_name(root), "old") << text;
        }
    }
    // Text that is no XML at all leaves no root.
    for (const char* text : {"", "hello"}) {
        ASSERT_NE(decoded_root("<old/>"), nullptr);
        EXPECT_EQ(x.decode_string(text), -1);
        // With no root at all, the old document is fully dropped, not left in place.
        EXPECT_EQ(x.get_root(), nullptr);
    }
    ASSERT_NE(decoded_root("<old/>"), nullptr);
    EXPECT_EQ(x.decode_string(nullptr), -1);
    EXPECT_NE(x.get_root(), nullptr);  // a null text leaves the document alone
}

TEST_F(XmlDoc, DecodeReplacesContentAndFindsRoot) {
    void* root = decoded_root("<?xml version=\"1.0\"?><!-- c --><First><x/></First>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(x.get_name(root), "First");
    root = decoded_root("<Second/>");
    EXPECT_STREQ(x.get_name(root), "Second");
    EXPECT_EQ(x.child_count(root), 0);
}

// Builds depth matched pairs; for example, nested(2) gives "<a><a></a></a>", so the nesting is
// exactly depth.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

TEST_F(XmlDoc, DeepNestingIsRefusedBeforeParsing) {
    // k_xml_max_nesting levels are accepted and one more is refused, so the limit itself is
    // allowed.
    EXPECT_EQ(x.decode_string(nested(k_xml_max_nesting).c_str()), 0);
    EXPECT_EQ(x.decode_string(nested(k_xml_max_nesting + 1).c_str()), -1);
    // Deep enough to exhaust a thread's stack in the recursive parser.
    std::string open;
    for (int i = 0; i < 300000; ++i) open += "<a>";
    // Only open tags are given, so nothing closes. The null root afterwards shows no partial tree
    // of the refused text was kept.
    EXPECT_EQ(x.decode_string(open.c_str()), -1);
    EXPECT_EQ(x.get_root(), nullptr);
}

// TinyXML steps over the width a UTF-8 lead byte announces, past the NUL of
// a sequence cut off by the end of the text. The text sits in an exact-size
// block followed by an ampersand: a parser that ran past the NUL would
// compare entity names beyond the block, which AddressSanitizer reports.
TEST_F(XmlDoc, TruncatedUtf8AtTheEndStaysInsideTheText) {
    // The declaration makes the parser read UTF-8.
    const std::string texts[] = {"<a>x\xC6", "<a>x\xE2\x82", "<a>x\xF0\x9F\x98", "<a>\xF4"};
    for (const std::string& body : texts) {
        const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
        const size_t size = text.size() + 2;
        // The block holds the text, its NUL copied from c_str, then '&' as the last byte. For
        // example, a 10-character text gets a 12-byte block.
        auto block = std::make_unique<char[]>(size);
        std::memcpy(block.get(), text.c_str(), text.size() + 1);
        block[size - 1] = '&';
        // Every case ends inside an element, so the result is -1 in any case; the sanitizer's
        // silence is what shows no byte past the NUL was read.
        EXPECT_EQ(x.decode_string(block.get()), -1) << text;
    }
}

// xml_nesting_bound reads the raw text and must never report less depth than the parser would
// build. Look-alike tags inside quotes, comments, CDATA, text or declarations add nothing, and
// stray end tags cannot lower the count. A construct cut off by the end stops the count, yet a
// lone '<' at the very end still counts one level, giving 2.
TEST(XmlNestingBound, NeverBelowWhatTheParserNests) {
    struct {
        const char* text;
        int bound;
    } cases[] = {
        {"", 0},
        {"<a/><b/><c/>", 1},
        {"<a><b/><c><d/></c></a>", 3},
        {"<a x=\"/>\"><b x='/>'><c/></b></a>", 3},  // quoted "/>" closes nothing
        {"<a><!-- <b><c><d> --><e/></a>", 2},       // comments hold no elements
        {"<a><![CDATA[</a><b>]]><c/></a>", 2},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a/>", 1},
        {"<a>x/>y<b>x/>y<c/></b></a>", 3},  // "/>" in text closes nothing
        {"</a></a><a><b/></a>", 2},         // stray end tags cannot lower it
        // Markup cut off by the end of the text ends the scan there.
        {"<a><!-- <b><c>", 1},
        {"<a><![CDATA[<b><c>", 1},
        {"<a x='<b>'", 1},
        {"<a><?pi <b>", 1},
        {"<a></b", 1},
        {"<a><", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_nesting_bound(c.text), c.bound) << c.text;
}

TEST_F(XmlDoc, NewRootPrintsDeclarationAndEmptyElement) {
    EXPECT_EQ(encoded(), std::nullopt);  // an empty document prints nothing
    void* root = x.new_root("Message", "1.0", "utf-8", "");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(x.get_root(), root);
    // The declaration comes from the new_root arguments, the empty root prints self-closed, and
    // each line ends with a newline.
    EXPECT_EQ(encoded(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message />\n");
}

// None of the four calls with a null text replaces the decoded root, so "keep" is still there
// afterwards.
TEST_F(XmlDoc, NewRootRefusesMissingTextsAndKeepsTheDocument) {
    ASSERT_NE(decoded_root("<keep/>"), nullptr);
    EXPECT_EQ(x.new_root(nullptr, "1.0", "utf-8", ""), nullptr);
    EXPECT_EQ(x.new_root("M", nullptr, "utf-8", ""), nullptr);
    EXPECT_EQ(x.new_root("M", "1.0", nullptr, ""), nullptr);
    EXPECT_EQ(x.new_root("M", "1.0", "utf-8", nullptr), nullptr);
    EXPECT_STREQ(x.get_name(x.get_root()), "keep");
}

// Quotes are removed only as a matching pair at both ends; inner quotes stay. A null result,
// rather than an empty string, means the element has no text node as its first child.
TEST_F(XmlDoc, GetStringStripsOnlyEnclosingQuotes) {
    struct {
        const char* xml;
        std::optional<std::string> text;
    } cases[] = {
        {"<a>\"abc\"</a>", "abc"},
        {"<a>\"abc</a>", "\"abc"},
        {"<a>abc\"</a>", "abc\""},
        {"<a>\"</a>", "\""},  // a lone quote stays
        {"<a>\"\"</a>", ""},
        {"<a>a\"b\"c</a>", "a\"b\"c"},
        {"<a></a>", std::nullopt},
        {"<a/>", std::nullopt},
        {"<a><b>x</b></a>", std::nullopt},  // first child is not text
        {"<a><![CDATA[x<y]]></a>", "x<y"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(decoded_root(c.xml)), c.text) << c.xml;
}

// A text node and a null pointer both take the non-element path. Readers return their default or
// null, child_count returns -1, and new_child adds nothing. Even get_parent of the text node gives
// null, although the node sits under root.
TEST_F(XmlDoc, ReadersGiveEmptyValuesForNonElements) {
    void* root = decoded_root("<a b=\"1\">text</a>");
    void* text = x.first_child(root, nullptr);
    ASSERT_NE(text, nullptr);
    for (void* node : {text, static_cast<void*>(nullptr)}) {
        EXPECT_EQ(text_of(node), std::nullopt);
        EXPECT_EQ(x.get_int(node, 9), 9);
        EXPECT_EQ(x.get_attribute(node, "b"), nullptr);
        EXPECT_EQ(x.get_all_attribute(node), nullptr);
        EXPECT_EQ(x.child_count(node), -1);
        EXPECT_EQ(x.get_parent(node), nullptr);
        EXPECT_EQ(x.first_child(node, nullptr), nullptr);
        EXPECT_EQ(x.new_child(node, "c", nullptr), nullptr);
    }
    // Root still has only its text child, so the new_child calls above added nothing.
    EXPECT_EQ(x.child_count(root), 1);
}

// get_int reads a leading number after stripping quotes and leading space, so " -7x" gives -7, and
// words give 0. get_bool gives false only for "false" in any letter case; the other texts, even
// "0", give the default true.
TEST_F(XmlDoc, NumberAndBoolReaders) {
    struct {
        const char* xml;
        int as_int;
        bool as_bool;  // read with default true
    } cases[] = {
        {"<a>42</a>", 42, true},    {"<a>\"42\"</a>", 42, true}, {"<a>false</a>", 0, false},
        {"<a>FALSE</a>", 0, false}, {"<a>FaLsE</a>", 0, false},  {"<a>0</a>", 0, true},
        {"<a>no</a>", 0, true},     {"<a>falsey</a>", 0, true},  {"<a> -7x</a>", -7, true},
    };
    for (const auto& c : cases) {
        void* a = decoded_root(c.xml);
        EXPECT_EQ(x.get_int(a, 5), c.as_int) << c.xml;
        EXPECT_EQ(x.get_bool(a, true), c.as_bool) << c.xml;
    }
    void* empty = decoded_root("<a/>");
    // An element without text returns each reader's default unchanged.
    EXPECT_EQ(x.get_int(empty, 5), 5);
    EXPECT_EQ(x.get_int64(empty, -3), -3);
    EXPECT_EQ(x.get_double(empty, 1.5), 1.5);
    EXPECT_FALSE(x.get_bool(empty, false));
    EXPECT_TRUE(x.get_bool(empty, true));
    void* big = decoded_root("<a>9007199254740993</a>");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an exact match shows this value
    // is read without passing through a double.
    EXPECT_EQ(x.get_int64(big, 0), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(x.get_double(decoded_root("<a>2.25</a>"), 0), 2.25);
}

TEST_F(XmlDoc, SetStringAppendsAndTheFirstTextIsRead) {
    void* root = x.new_root("M", "1.0", "utf-8", "");
    x.set_string(root, "first");
    // Each set_string adds another text child instead of replacing, and a null text adds none: two
    // children remain, and the first is read back.
    x.set_string(root, "second");
    x.set_string(root, nullptr);
    EXPECT_EQ(x.child_count(root), 2);
    EXPECT_EQ(text_of(root), "first");
}

// Ints and int64s are written as plain decimal, bools as 1 or 0, and doubles with ten fractional
// digits, so 2.5 becomes "2.5000000000". Attribute setters use the same forms, as the last check
// shows.
TEST_F(XmlDoc, NumberSettersWriteDecimalText) {
    struct {
        void (*set)(xml_r&, void*);
        const char* text;
    } cases[] = {
        {[](xml_r& d, void* n) { d.set_int(n, INT_MAX); }, "2147483647"},
        {[](xml_r& d, void* n) { d.set_int(n, -5); }, "-5"},
        {[](xml_r& d, void* n) { d.set_int(n, 0); }, "0"},
        {[](xml_r& d, void* n) { d.set_int64(n, INT64_MAX); }, "9223372036854775807"},
        {[](xml_r& d, void* n) { d.set_int64(n, INT64_MIN + 1); }, "-9223372036854775807"},
        {[](xml_r& d, void* n) { d.set_bool(n, true); }, "1"},
        {[](xml_r& d, void* n) { d.set_bool(n, false); }, "0"},
        {[](xml_r& d, void* n) { d.set_double(n, 2.5); }, "2.5000000000"},
        {[](xml_r& d, void* n) { d.set_double(n, -0.5); }, "-0.5000000000"},
        {[](xml_r& d, void* n) { d.set_double(n, 2147483647.25); }, "2147483647.2500000000"},
        {[](xml_r& d, void* n) { d.set_double(n, 1e12); }, "1000000000000.0000000000"},
    };
    for (const auto& c : cases) {
        // A fresh root replaces the previous one each time, so the setter's text is the only one
        // read back.
        void* root = x.new_root("M", "1.0", "utf-8", "");
        c.set(x, root);
        EXPECT_EQ(text_of(root), c.text);
    }
    void* root = x.new_root("M", "1.0", "utf-8", "");
    x.set_attribute_int(root, "i", -12);
    x.set_attribute_int64(root, "l", 1LL << 40);
    x.set_attribute_double(root, "d", 0.25);
    EXPECT_EQ(x.get_attribute_int(root, "i", 0), -12);
    EXPECT_EQ(x.get_attribute_int64(root, "l", 0), 1LL << 40);
    EXPECT_DOUBLE_EQ(x.get_attribute_double(root, "d", 0), 0.25);
    EXPECT_EQ(take(x.get_attribute(root, "d")), "0.2500000000");
}

TEST_F(XmlDoc, AttributesChangeInPlaceAndListInOrder) {
    void* a = decoded_root("<a x=\"1\" e=\"\" y=\"2\"/>");
    EXPECT_EQ(take(x.get_attribute(a, "x")), "1");
    EXPECT_EQ(x.get_attribute(a, "e"), nullptr);  // empty counts as absent
    EXPECT_EQ(x.get_attribute(a, "missing"), nullptr);
    EXPECT_EQ(x.get_attribute(a, nullptr), nullptr);
    EXPECT_EQ(x.get_attribute_int(a, "e", 7), 7);
    EXPECT_EQ(x.get_attribute_int(a, "missing", 7), 7);
    // The list holds name/value/ for each attribute in document order, with the empty value
    // written as a single space.
    EXPECT_EQ(take(x.get_all_attribute(a)), "x/1/e/ /y/2/");
    x.set_attribute(a, "x", "3");
    x.set_attribute(a, "z", "4");
    // Changing x keeps its position, z is appended at the end, and a null value adds no attribute.
    x.set_attribute(a, "w", nullptr);
    EXPECT_EQ(take(x.get_all_attribute(a)), "x/3/e/ /y/2/z/4/");
    x.remove_attribute(a, "e");
    x.remove_attribute(a, nullptr);
    EXPECT_EQ(take(x.get_all_attribute(a)), "x/3/y/2/z/4/");
    EXPECT_EQ(take(x.get_all_attribute(decoded_root("<a/>"))), "");
}

TEST_F(XmlDoc, AttributeListKeepsWholeEntriesWithinItsArea) {
    void* root = x.new_root("M", "1.0", "utf-8", "");
    // Entries of 10 characters ("a000/vvvv/"): 102 take 1020, the 103rd
    // would pass the 1023 characters.
    std::string expected;
    for (int i = 0; i < 110; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "a%03d", i);
        x.set_attribute(root, name, "vvvv");
        // This mirrors the rule that an entry is listed only while the total stays within 1023
        // characters.
        if (expected.size() + 10 <= 1023) expected += std::string(name) + "/vvvv/";
    }
    const auto list = take(x.get_all_attribute(root));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, expected);
    EXPECT_EQ(list->size(), 1020u);

    // An entry that fills the area exactly fits; one byte more does not.
    void* exact = x.new_root("M", "1.0", "utf-8", "");
    // The name n plus two slashes take 3 characters, so a 1020-character value fills 1023 exactly.
    // At 1021 the only entry no longer fits, and the list comes back empty rather than cut.
    x.set_attribute(exact, "n", std::string(1023 - 3, 'v').c_str());
    EXPECT_EQ(take(x.get_all_attribute(exact))->size(), 1023u);
    x.set_attribute(exact, "n", std::string(1023 - 2, 'v').c_str());
    EXPECT_EQ(take(x.get_all_attribute(exact)), "");
}

TEST_F(XmlDoc, TreeNavigationAndRemoval) {
    // Navigation matches names exactly, and a null name means any node. Text nodes count among
    // children and siblings, and get_name of a text node gives its text, here "t".
    void* root = decoded_root("<r><a i=\"1\"/>t<b/><a i=\"2\"/><A/></r>");
    EXPECT_EQ(x.child_count(root), 5);  // the text counts
    void* a1 = x.first_child(root, "a");
    void* a2 = x.last_child(root, "a");
    EXPECT_EQ(x.get_attribute_int(a1, "i", 0), 1);
    EXPECT_EQ(x.get_attribute_int(a2, "i", 0), 2);
    EXPECT_EQ(x.next_sibling(a1, "a"), a2);
    EXPECT_EQ(x.prev_sibling(a2, "a"), a1);
    EXPECT_EQ(x.next_sibling(a2, "a"), nullptr);
    EXPECT_STREQ(x.get_name(x.last_child(root, nullptr)), "A");
    EXPECT_EQ(x.first_child(root, "B"), nullptr);  // names are case-sensitive
    EXPECT_STREQ(x.get_name(x.next_sibling(a1, nullptr)), "t");
    EXPECT_EQ(x.get_parent(a1), root);
    // The root's parent is the document node, which child_count treats like a non-element.
    void* document = x.get_parent(root);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(x.child_count(document), -1);  // the document is no element

    // remove_child removes only a direct child and reports whether it did; a2 is a sibling of a1.
    EXPECT_FALSE(x.remove_child(a1, a2));  // not its child
    EXPECT_FALSE(x.remove_child(root, nullptr));
    EXPECT_TRUE(x.remove_child(root, a1));
    EXPECT_EQ(x.child_count(root), 4);
    EXPECT_EQ(x.first_child(root, "a"), a2);
}

TEST_F(XmlDoc, NewChildAppendsWithOptionalText) {
    void* root = x.new_root("M", "1.0", "utf-8", "");
    // A name is required. B, with a null text, gets no child and prints self-closed; C, with an
    // empty text, gets one empty text child and prints as <C></C>.
    EXPECT_EQ(x.new_child(root, nullptr, "x"), nullptr);
    void* a = x.new_child(root, "A", "1");
    void* b = x.new_child(root, "B", nullptr);
    void* c = x.new_child(root, "C", "");
    EXPECT_EQ(x.last_child(root, nullptr), c);
    EXPECT_EQ(text_of(a), "1");
    EXPECT_EQ(x.child_count(b), 0);
    EXPECT_EQ(x.child_count(c), 1);
    EXPECT_EQ(encoded(),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
              "<M>\n    <A>1</A>\n    <B />\n    <C></C>\n</M>\n");
}

// Collects the attribute "i" of every match, then checks the state words.
std::string find_all_ids(xml_r& x, void* from, const char* name, void** root, void** resume) {
    // Each match is fed back as from so find_all continues after it, stopping at the first null.
    // The guard caps at 100 calls a walk that never ends.
    std::string ids;
    for (int guard = 0; guard < 100; ++guard) {
        void* n = x.find_all(from, name, root, resume);
        if (!n) break;
        ids += std::to_string(x.get_attribute_int(n, "i", 0));
        from = n;
    }
    return ids;
}

// find_all ignores letter case, so "a" finds A and "D" finds d. It searches the whole subtree in
// document order, never returns the starting node, and clears both state words once the walk ends.
TEST_F(XmlDoc, FindAllWalksTheSubtreeInDocumentOrder) {
    struct {
        const char* xml;
        const char* name;
        const char* ids;
    } cases[] = {
        {"<r><A i=\"1\"/><B><A i=\"2\"/><C/></B><A i=\"3\"/></r>", "A", "123"},
        {"<r><A i=\"1\"/><B><A i=\"2\"/><C/></B><A i=\"3\"/></r>", "a", "123"},
        {"<r><b i=\"1\"><B i=\"2\"><x/></B></b><B i=\"3\">t</B></r>", "b", "123"},
        {"<r><Sn i=\"1\">x</Sn><sN i=\"2\"/><snx i=\"3\"/></r>", "sn", "12"},
        {"<r><a><b><c><d i=\"1\"/></c></b></a><d i=\"2\"/></r>", "D", "12"},
        {"<r><x/>text<x/></r>", "none", ""},
        {"<r/>", "r", ""},             // no children: nothing, and no search left
        {"<r>text<a/></r>", "a", ""},  // a text first child ends it at once
    };
    for (const auto& c : cases) {
        void* root = decoded_root(c.xml);
        void* search_root = nullptr;
        void* resume = nullptr;
        EXPECT_EQ(find_all_ids(x, root, c.name, &search_root, &resume), c.ids) << c.xml;
        // Both state words must be null again after the final null result, so they can start a
        // fresh search.
        EXPECT_EQ(search_root, nullptr) << c.xml;
        EXPECT_EQ(resume, nullptr) << c.xml;
    }
}

TEST_F(XmlDoc, FindAllRefusesMissingArgumentsAndEndsWalksThatLeaveTheDocument) {
    void* root = decoded_root("<r><a/><a/></r>");
    void* search_root = nullptr;
    void* resume = nullptr;
    // A null name or a null state pointer gives null without starting a search, so search_root
    // stays null.
    EXPECT_EQ(x.find_all(root, nullptr, &search_root, &resume), nullptr);
    EXPECT_EQ(x.find_all(root, "a", nullptr, &resume), nullptr);
    EXPECT_EQ(x.find_all(root, "a", &search_root, nullptr), nullptr);
    EXPECT_EQ(search_root, nullptr);

    // A search in progress continued from the root itself climbs out of the
    // document and ends instead of running off it.
    void* first = x.find_all(root, "a", &search_root, &resume);
    ASSERT_NE(first, nullptr);
    // Passing root again instead of first continues from the search's own root; the walk ends
    // there and clears both words.
    EXPECT_EQ(x.find_all(root, "a", &search_root, &resume), nullptr);
    EXPECT_EQ(search_root, nullptr);
    EXPECT_EQ(resume, nullptr);
}

}  // namespace
