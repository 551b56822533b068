/*
 * Tests the UTF-8 name-to-key converter and its reading table. keys_of runs a text through
 * CellConvertHZToPY_UTF into a holder from AllocMemory, copies out as many keys as the call
 * returned, and then hands the holder back to ReleaseMemory. The table test checks sample
 * readings, the table's size and the shape of every entry. The key tests trace initials, "|"
 * alternatives, dropped spaces, malformed bytes and the key limit. The utf8_to_pinyin tests cover
 * its four settings and how it stays inside the output size.
 */
#include "device/hzconvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/pinyin_table.h"

namespace {

// The keys are copied into std::string before the holder is released, and ReleaseMemory gets the
// same count n that the conversion returned.
std::vector<std::string> keys_of(const hzconvert_t& hz, const std::string& text) {
    hz_keys_t* holder = hz.AllocMemory();
    const int n = hz.CellConvertHZToPY_UTF(text.c_str(), holder);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.emplace_back(holder->keys[i]);
    hz.ReleaseMemory(holder, n);
    return out;
}

// Uses the shared instance g_hzconvert, so every key test below runs through the same converter.
std::vector<std::string> keys_of(const std::string& text) {
    return keys_of(g_hzconvert, text);
}

using keys = std::vector<std::string>;

// The table index is the code point minus k_pinyin_first_code. A character with several readings
// has them joined by "|" in one entry, and the key tests use only the first of them.
TEST(PinyinTable, SampleReadingsAndBounds) {
    struct sample {
        unsigned code;
        const char* entry;
    } samples[] = {
        {0x4E00, "yi"},
        {0x4E01, "ding|zheng"},
        {0x4E07, "wan|mo"},
        {0x4E2D, "zhong"},
        {0x56FD, "guo"},
        {0x57CE, "cheng"},
        {0x884C, "xing|hang|heng"},
        {0x91CD, "zhong|chong"},
        {0x957F, "chang|zhang"},
        {0x8E39, "chuai|chuan|duan|shuan"},
        {0x9FA5, "yu"},
    };
    for (const sample& s : samples)
        EXPECT_STREQ(pinyin_table_entry(s.code - k_pinyin_first_code), s.entry)
            << std::hex << s.code;

    // There are 20902 entries because 0x9FA5 - 0x4E00 + 1 = 20902. An index one past the end gives
    // nullptr rather than an entry.
    EXPECT_EQ(k_pinyin_table_size, 20902u);
    EXPECT_EQ(pinyin_table_entry(k_pinyin_table_size), nullptr);
    // Every entry is non-empty lower-case letters joined by "|" and fits the
    // converter's work buffer with its terminator.
    for (unsigned i = 0; i < k_pinyin_table_size; ++i) {
        const std::string e = pinyin_table_entry(i);
        ASSERT_FALSE(e.empty()) << i;
        ASSERT_LT(e.size(), hzconvert_t::k_reading_buffer) << i;
        ASSERT_NE(e.front(), '|');
        ASSERT_NE(e.back(), '|');
        for (char c : e) ASSERT_TRUE((c >= 'a' && c <= 'z') || c == '|') << i << " " << e;
    }
}

// Each table character gives the first letter of its first reading, so "xing|hang|heng" becomes
// "x". ASCII passes through with spaces dropped ("Cam 1" gives "Cam1"). A "|" inside a word splits
// the word into alternative keys, and duplicates are merged ("a|a" gives one key). A bad lead byte
// gives no keys at all, while characters outside the table and two-byte characters are copied
// unchanged.
TEST(HzConvert, KeysOfNames) {
    struct row {
        const char* text;
        keys expected;
    } rows[] = {
        {"\xE4\xB8\xAD\xE5\x9B\xBD", {"zg"}},  // U+4E2D U+56FD
        {"\xE9\x95\xBF\xE5\x9F\x8E", {"cc"}},  // U+957F U+57CE
        {"\xE8\xA1\x8C", {"x"}},               // U+884C
        {"Cam 1", {"Cam1"}},
        {"ABC", {"ABC"}},
        {"", {}},
        {"a|b", {"a", "b"}},
        {"a|a", {"a"}},
        {"\x80"
         "abc",
         {}},
        {"\xEF\xBC\xA1", {"\xEF\xBC\xA1"}},  // U+FF21 is not folded
        {"a\xE3\x80\x80"
         "b",
         {"a\xE3\x80\x80"
          "b"}},                               // U+3000 stays too
        {"\xE4\xB7\xBF", {"\xE4\xB7\xBF"}},    // U+4DFF, before the table
        {"\xE9\xBE\xA6", {"\xE9\xBE\xA6"}},    // U+9FA6, after it
        {"\xE4\xB8\x80\xE9\xBE\xA5", {"yy"}},  // U+4E00 and U+9FA5
        {"Garage 2", {"Garage2"}},
        {"a  b", {"ab"}},
        {"x|y z|w", {"xz", "xw", "yz", "yw"}},         // branch 0 first, depth first
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},  // two-byte characters copied
        {"ab\xE4\xB8", {"ab"}},                        // cut-off sequence ends the text
    };
    for (const row& r : rows) EXPECT_EQ(keys_of(r.text), r.expected) << r.text;
}

// The check reads only the first 20 bytes, so a bad byte at index 25 passes it and the conversion
// stops there, keeping 25 'q'. The same byte at index 19 falls inside the checked prefix, fails
// the check and leaves no keys.
TEST(HzConvert, MalformedByteAfterTheCheckedPrefixEndsTheKey) {
    std::string text(30, 'q');
    text[25] = '\x80';
    EXPECT_EQ(keys_of(text), keys{std::string(25, 'q')});
    text[19] = '\x80';
    EXPECT_EQ(keys_of(text), keys{});
}

// A converter built with code type 1 rather than the UTF-8 type returns 0 and leaves keys null,
// and its holder is then released with a count of 0.
TEST(HzConvert, OnlyUtf8CodeTypeConverts) {
    const hzconvert_t other(static_cast<_CODE_TYPE>(1));
    hz_keys_t* holder = other.AllocMemory();
    EXPECT_EQ(other.CellConvertHZToPY_UTF("abc", holder), 0);
    EXPECT_EQ(holder->keys, nullptr);
    other.ReleaseMemory(holder, 0);
}

// As the cases show, a two-byte UTF-8 character returns true, while null, empty and pure ASCII
// text return false.
TEST(HzConvert, IsChineseChar) {
    EXPECT_FALSE(g_hzconvert.IsChineseChar(nullptr));
    EXPECT_FALSE(g_hzconvert.IsChineseChar(""));
    EXPECT_FALSE(g_hzconvert.IsChineseChar("abc"));
    EXPECT_TRUE(g_hzconvert.IsChineseChar("\xC3\xA9"));
}

// Only the first 20 bytes are examined. A sequence cut off at that limit and a bad byte past it
// both pass. A stray continuation byte, 0xFE, 0xFF or a lead byte followed by ASCII fail when they
// fall inside the limit.
TEST(HzConvert, Utf8Check) {
    struct row {
        const char* text;
        bool ok;
    } rows[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\x80", false},
        {"\xFE", false},
        {"\xFF", false},
        {"\xC3"
         "a",
         false},
        {"\xF8\x88\x80\x80\x80", true},         // five-byte forms are accepted
        {"0123456789012345678\xE4\xB8", true},  // cut off by the 20-byte limit
        {"01234567890123456789\x80", true},     // past the limit
    };
    for (const row& r : rows) EXPECT_EQ(hzconvert_t::is_utf8_string(r.text), r.ok) << r.text;
    EXPECT_FALSE(hzconvert_t::is_utf8_string(nullptr));
}

// The four flags are in the order utf8_to_pinyin takes them. first keeps each reading's initial;
// all keeps every reading joined by "|"; separate puts a space after each converted character ("a"
// plus two of them gives "a xing xing "); fullwidth folds full-width forms and the ideographic
// space to ASCII.
TEST(HzConvert, ConversionSettings) {
    const std::string xing = "\xE8\xA1\x8C";  // xing|hang|heng
    struct row {
        std::string in;
        int first, all, separate, fullwidth;
        std::string out;
    } rows[] = {
        {xing, 1, 1, 0, 0, "x|h|h"},        {xing, 0, 1, 0, 0, "xing|hang|heng"},
        {xing, 0, 0, 0, 0, "xing"},         {"a" + xing + xing, 0, 0, 1, 0, "a xing xing "},
        {" " + xing, 0, 0, 1, 0, " xing "}, {"\xEF\xBC\xA1\xE3\x80\x80", 0, 0, 0, 1, "A "},
        {"\xEF\xBD\x9E", 0, 0, 0, 1, "~"},
    };
    for (const row& r : rows) {
        // The buffer starts zeroed, and the second check shows the output is also terminated at
        // the returned length n.
        std::string out(64, '\0');
        const size_t n = hzconvert_t::utf8_to_pinyin(r.in.c_str(), out.data(), out.size(), r.first,
                                                     r.all, r.separate, r.fullwidth);
        EXPECT_EQ(out.substr(0, n), r.out) << r.in;
        EXPECT_EQ(out.c_str(), r.out);
    }
}

TEST(HzConvert, OutputNeverPassesItsSize) {
    const std::string in =
        "ab\xE8\xA1\x8C"
        "cd";
    // Pieces that do not fit whole are not started; the last byte stays the
    // terminator.
    std::string out(8, '\x7F');
    out[7] = 0;
    // With size 7 only 6 bytes may be written: "ab" fits but the 14-byte "xing|hang|heng" does
    // not. Conversion stops at n = 2, "cd" is never written, and byte 6 keeps its 0x7F.
    const size_t n = hzconvert_t::utf8_to_pinyin(in.c_str(), out.data(), 7, 0, 1, 0, 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out.substr(0, 2), "ab");
    EXPECT_EQ(out[6], '\x7F');
    EXPECT_EQ(hzconvert_t::utf8_to_pinyin(in.c_str(), out.data(), 0, 0, 1, 0, 0), 0u);
}

// Each repeat adds "za", since U+4E2D gives "z" and the space is dropped. 4000 repeats make one
// key of 4000 × 2 = 8000 bytes.
TEST(HzConvert, LongTextsFitTheirBuffers) {
    // Longer than a fixed 5,120-byte output buffer could hold.
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text +=
            "\xE4\xB8\xAD"
            "a ";
    const keys k = keys_of(text);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].size(), 8000u);
    EXPECT_EQ(k[0].substr(0, 4), "zaza");
}

// Each "a|b " word doubles the alternatives, so the list is cut at k_max_keys. The first keys
// differ only at their ends, which shows expansion goes depth first from branch 0 with the last
// word varying fastest.
TEST(HzConvert, ManyBarWordsKeepTheFirstKeys) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "a|b ";
    const keys k = keys_of(text);
    ASSERT_EQ(k.size(), static_cast<size_t>(hzconvert_t::k_max_keys));
    EXPECT_EQ(k[0], std::string(3000, 'a'));
    EXPECT_EQ(k[1], std::string(2999, 'a') + "b");
    EXPECT_EQ(k[2], std::string(2998, 'a') + "ba");
}

// In "ab|c", branch 0 takes position 0 ('a') and branch 1 takes position 2 ('|'), giving "ax" and
// "|x". In "a|", branch 1's position 2 is past the end, so that key stays empty.
TEST(HzConvert, BarBranchesPickEveryOtherCharacter) {
    // Branch i takes position 2i of the word; past its end it adds nothing.
    EXPECT_EQ(keys_of("ab|c x"), (keys{"ax", "|x"}));
    EXPECT_EQ(keys_of("a|"), (keys{"a", ""}));
}

}  // namespace
