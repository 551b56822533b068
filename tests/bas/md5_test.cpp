/*
 * Checks CMD5Crypt against known hex digests, both through the one-shot GetMd5String and through
 * Init, Update and Final fed in uneven pieces. Hex and DigestOf turn a 16-byte digest into 32
 * lowercase hex characters, so every comparison is done on text. One object serves several digests
 * in a row, so each one-shot call and each Init must start from a fresh state. A negative length
 * is expected to digest no bytes at all.
 */
#include "bas/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each byte goes through "%02x" into a three-char area (two digits plus the terminator), so 0x0c
// becomes "0c" and the 16 bytes give exactly 32 characters.
std::string Hex(const unsigned char digest[16]) {
    std::string out;
    char byte[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        out += byte;
    }
    return out;
}

std::string DigestOf(CMD5Crypt& md5, const std::string& data) {
    unsigned char digest[16];
    // The length is cast to int because GetMd5String takes a signed length, which the
    // negative-length test below relies on.
    md5.GetMd5String(digest, data.data(), static_cast<int>(data.size()));
    return Hex(digest);
}

struct Case {
    std::string input;
    const char* expected;
};

TEST(Md5Test, KnownDigests) {
    const Case cases[] = {
        // RFC 1321 test suite
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Padding boundaries: 55 bytes fit one block with the length, 56 and 64 need a second.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    CMD5Crypt md5;  // one object for all: each digest must start from scratch
    for (const Case& c : cases) {
        EXPECT_EQ(DigestOf(md5, c.input), c.expected) << "length " << c.input.size();
    }
}

TEST(Md5Test, PiecewiseUpdateMatchesOneShot) {
    std::string data;
    // Byte i is 'a' + i % 26, so the alphabet repeats and byte 26 is 'a' again; 1000 bytes span
    // several 64-byte blocks.
    for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

    CMD5Crypt md5;
    // The one-shot digest of the whole text is the reference that every split must reproduce.
    const std::string whole = DigestOf(md5, data);

    // Piece sizes that straddle, fill exactly and span several block boundaries.
    const std::vector<std::vector<unsigned int>> splits = {
        {1, 62, 1, 64, 0, 65, 127, 128},
        {63, 1, 64, 200, 3},
        {56, 8, 55, 9},
    };
    for (const auto& pieces : splits) {
        // Init resets the object, which the one-shot call above and the previous split have
        // already used.
        md5.Init();
        unsigned int offset = 0;
        for (unsigned int n : pieces) {
            md5.Update(bytes + offset, n);
            offset += n;
        }
        // The rest after the listed pieces goes in one last Update, e.g. 1+62+1+64+0+65+127+128 =
        // 448, leaving 552 bytes; the other splits leave 669 and 872.
        md5.Update(bytes + offset, static_cast<unsigned int>(data.size()) - offset);
        unsigned char digest[16];
        md5.Final(digest);
        EXPECT_EQ(Hex(digest), whole) << "first piece " << pieces.front();
    }
}

TEST(Md5Test, NegativeLengthDigestsNothing) {
    CMD5Crypt md5;
    unsigned char digest[16];
    // A length of -1 must give the same digest as the empty input in the first table.
    md5.GetMd5String(digest, "abc", -1);
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
