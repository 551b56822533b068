/*
 * Checks the QR code text helpers: splitting scanned text at one colon into a serial and a key,
 * accepting that pair only at 13 and 10 characters once spaces are removed, and falling back to a
 * default camera name when the given one is blank.
 */
#include "app/live/qr/qr_code_text.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::qr;

TEST(QrCodeText, SplitsIntoExactlyTwoParts) {
    const struct {
        const char* text;
        bool usable_split;
    } cases[] = {
        {"ABCDEFGHIJKLM:0123456789", true},
        {"ABC DEFGHIJKLM:01234 56789", true},
        {"A:B:C", false},  // three parts
        {"ABCDEFGHIJKLM", false},
        {"", false},
        {":", true},  // two empty parts: split, but not usable below
    };
    // has_value only reports that the text split into exactly two parts; ":" splits into two empty
    // strings, which the length check of usable_code then turns away.
    for (const auto& c : cases)
        EXPECT_EQ(split_code_text(QString::fromUtf8(c.text)).has_value(), c.usable_split) << c.text;
    // A plain char literal converts to QString here, so the parts can be compared against literals
    // directly.
    const auto p = split_code_text("SN1:KEY2");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sn, "SN1");
    EXPECT_EQ(p->key, "KEY2");
}

TEST(QrCodeText, UsableAfterRemovingBlanksOnlyWith13And10Characters) {
    const struct {
        const char* sn;
        const char* key;
        bool usable;
    } cases[] = {
        {"ABCDEFGHIJKLM", "0123456789", true},
        {" ABC DEFGHIJ KLM ", "01234 56789", true},          // blanks removed
        {"ABCDEFGHIJKL", "0123456789", false},               // 12
        {"ABCDEFGHIJKLMN", "0123456789", false},             // 14
        {"ABCDEFGHIJKLM", "012345678", false},               // key 9
        {"ABCDEFGHIJKL\t", "0123456789", true},              // only blanks go: a tab counts
        {"中中中中中中中中中中中中中", "0123456789", true},  // 13 characters
    };
    for (const auto& c : cases) {
        // The second row traces the blank removal: " ABC DEFGHIJ KLM " loses four spaces to leave
        // 13 letters, and "01234 56789" loses one to leave 10 digits.
        const auto u = usable_code(QString::fromUtf8(c.sn), QString::fromUtf8(c.key));
        EXPECT_EQ(u.has_value(), c.usable) << c.sn << ":" << c.key;
        if (u) {
            // An accepted pair is the stripped one, not the text as it was given.
            EXPECT_FALSE(u->sn.contains(' ') || u->key.contains(' '));
        }
    }
}

TEST(QrCodeText, NameDefaultsWhenBlank) {
    EXPECT_EQ(camera_name(""), "Ipcamera");
    // Unlike usable_code, which keeps a tab, this treats any whitespace as blank; a real name is
    // trimmed only at its ends, so its inner space stays.
    EXPECT_EQ(camera_name(" \t  "), "Ipcamera");
    EXPECT_EQ(camera_name("  Door cam\t"), "Door cam");
}

}  // namespace
