// The update check without a network: the request text and its digest, the
// reply gathered read by read, the body read into the answer record, and the
// record's ownership of its file array.

#include "server/update_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bas/mem.h"
#include "server/update_info.h"
#include "server/update_query.h"
#include "server/websvc_errors.h"
#include "websvc_support/record_fields.h"

namespace {

using websvc_test::field;
using websvc_test::val;

constexpr int k_bad = static_cast<int>(k_websvc_bad_reply);

TEST(UpdateQuery, DigestOfKnownInputs) {
    // Upper-case MD5 of "<ctype>-<version>-<key>".
    EXPECT_EQ(update_hash(1, "2.0.0"), "B6755E87D796774A975026587A8EFFF2");
    EXPECT_EQ(update_hash(1, "1.0.0"), "D7DCEDCD3A8BCC58BAAF4C9E05C8F087");
    EXPECT_EQ(update_hash(2, "1.0.0"), "0092C173F5D12C5EF73319F6697712CD");
    // Over the raw text, not the encoded one.
    EXPECT_EQ(update_hash(1, "1.0 beta&x=1"), "D56F9AEB786C5C3C7DC1BAD259023FEB");
}

// An empty os leaves out the os parameter entirely, the Host header carries host and port joined
// by a colon, and the digest parameter always comes last on the request line.
TEST(UpdateQuery, RequestText) {
    update_query_t q;
    q.host = "updates.example";
    q.port = 8080;
    q.ctype = 1;
    q.version = "2.0.0";
    EXPECT_EQ(
        update_request_text(q),
        "GET /Update.aspx?ctype=1&version=2.0.0&hash=B6755E87D796774A975026587A8EFFF2 "
        "HTTP/1.1\r\nHost:updates.example:8080\r\nAccept:*/*\r\nConnection:Keep-Alive\r\n\r\n");
    // Once os is set it sits between version and hash, and both texts are percent-encoded, while
    // the digest is still computed over the raw version, so it equals the raw-text digest checked
    // in the previous test.
    q.os = "ios 8";
    q.version = "1.0 beta&x=1";
    EXPECT_EQ(update_request_text(q).rfind(
                  "GET /Update.aspx?ctype=1&version=1.0%20beta%26x%3D1&os=ios%208&hash="
                  "D56F9AEB786C5C3C7DC1BAD259023FEB HTTP/1.1\r\n",
                  0),
              0u);
    // Letters, digits and '-', '_', '.', '~' pass through unchanged, and every other byte,
    // including '/', CR, LF, '%' and bytes from 0x80 up, becomes '%' followed by two upper-case
    // hex digits.
    EXPECT_EQ(update_percent_encode("a-b_c.d~e/\r\n%\xff"), "a-b_c.d~e%2F%0D%0A%25%FF");
    // A host is accepted only when it is non-empty and contains no CR or LF, so it cannot add
    // lines to the Host header.
    EXPECT_TRUE(update_host_usable("127.0.0.1"));
    EXPECT_FALSE(update_host_usable(""));
    EXPECT_FALSE(update_host_usable("a\r\nX: 1"));
    EXPECT_FALSE(update_host_usable("a\nb"));
}

// A reply fed in reads of the given size.
update_reply_t gathered(const std::string& bytes, std::size_t read) {
    update_reply_t r;
    // The loop stops as soon as the reply is decided, so bytes past that point are never appended;
    // the last read is clipped to what remains, e.g. 10 bytes in reads of 4 go in as 4, 4 and 2.
    for (std::size_t i = 0; i < bytes.size() && !r.decided(); i += read)
        r.append(bytes.data() + i, std::min(read, bytes.size() - i));
    return r;
}

TEST(UpdateReply, DecidedOnceHeaderAndBodyArrived) {
    const std::string body(3000, 'b');
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + body;
    // The read sizes cover one byte at a time, an odd size, just under 1 KiB, and one read larger
    // than the whole reply, so both the many-reads path and the single-read path are exercised.
    for (std::size_t read : {1u, 7u, 1023u, 5000u}) {
        update_reply_t r;
        std::size_t fed = 0;
        // append returns true on the read that decides the reply, and fed only advances past reads
        // that did not decide it.
        while (fed < ok.size() && !r.append(ok.data() + fed, std::min(read, ok.size() - fed)))
            fed += std::min(read, ok.size() - fed);
        EXPECT_TRUE(r.decided()) << read;
        EXPECT_EQ(r.code(), 0);
        EXPECT_EQ(r.body(), body) << "exactly the announced bytes";
    }
    // Bytes after the announced body are not part of it; one short is not done.
    EXPECT_EQ(gathered(ok + "extra", 1023).body(), body);
    // With one byte missing, only 2999 of the 3000 announced body bytes arrive, so the reply must
    // stay undecided.
    EXPECT_FALSE(gathered(ok.substr(0, ok.size() - 1), 1023).decided());
}

TEST(UpdateReply, HeaderVariants) {
    const struct {
        std::string name;
        std::string bytes;
        bool decided;
        // The code is 0 for status 200, the HTTP status for any other status, and k_bad when the
        // header cannot be parsed.
        int code;
        std::string body;
    } cases[] = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!", true, 404, ""},
        {"not found, body still coming", "HTTP/1.1 404 Not Found\r\nContent-Length: 500\r\n\r\n",
         true, 404, ""},
        {"NUL bytes kept", std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\na\0b\0", 42),
         true, 0, std::string("a\0b\0", 4)},
        {"no Content-Length yet", "HTTP/1.1 200 OK\r\n\r\n<x/>", false, 0, ""},
        // The value is read 16 bytes after the name's start.
        {"value runs into the blank line", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", true,
         k_bad, ""},
        {"no number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nx", true, k_bad, ""},
        {"negative", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nx", true, k_bad, ""},
        {"beyond the bound", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\nx", true,
         k_bad, ""},
        {"no status", "garbage\r\nContent-Length: 1\r\n\r\nx", true, k_bad, ""},
        {"empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const update_reply_t r = gathered(c.bytes, 1023);
        EXPECT_EQ(r.decided(), c.decided);
        // An undecided reply has no meaningful code or body yet, so only the decided flag is
        // compared.
        if (!c.decided) continue;
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(r.body(), c.body);
    }
    // A header that never ends is cut off.
    const std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(k_update_max_header_bytes, 'h');
    // After the status line, k_update_max_header_bytes bytes with no blank line reach the header
    // limit, so the reply is decided as bad instead of waiting for more input.
    const update_reply_t r = gathered(endless, 1023);
    EXPECT_TRUE(r.decided());
    EXPECT_EQ(r.code(), k_bad);
}

// The release has an empty PackageType element, and its third File has no Name attribute, so these
// edge cases are decoded alongside the normal fields.
const char* const k_release =
    "<UpdateInfo><Name>Viewer</Name><Version>2.0.0</Version><Importance>2</Importance>"
    "<PackageType /><ForceUpdate>true</ForceUpdate><ReleaseDate>2015-09-01</ReleaseDate>"
    "<ReleaseNotes>notes</ReleaseNotes><License>Free</License><Message>Hi</Message>"
    "<Files><File Name=\"a.bin\">http://u/a</File><File Name=\"b.bin\">http://u/b</File>"
    "<File>http://u/c</File></Files></UpdateInfo>";

TEST(UpdateReply, BodyIntoTheRecord) {
    _QVUpdateInfo info;
    EXPECT_EQ(update_decode_body(0, k_release, info), 0);
    EXPECT_EQ(field(info.Name, 256), "Viewer");
    EXPECT_EQ(field(info.Version, 20), "2.0.0");
    EXPECT_EQ(val(info.Importance), 2);
    EXPECT_EQ(val(info.PackageType), -1) << "no text";
    EXPECT_TRUE(val(info.ForceUpdate));
    EXPECT_EQ(field(info.ReleaseDate, 20), "2015-09-01");
    EXPECT_EQ(field(info.Message, 256), "Hi");
    ASSERT_EQ(val(info.FileCount), 3);
    const _QVUpdateFile* files = val(info.Files);
    ASSERT_NE(files, nullptr);
    // The file array is read as entries 512 bytes apart, each with a 256-byte name followed by a
    // 256-byte URL, so file i starts at i * 512.
    const auto* bytes = reinterpret_cast<const char*>(files);
    EXPECT_EQ(field(bytes + 0, 256), "a.bin");
    EXPECT_EQ(field(bytes + 256, 256), "http://u/a");
    EXPECT_EQ(field(bytes + 512, 256), "b.bin");
    // The third file has no Name attribute, so its name field stays empty while its URL is still
    // filled.
    EXPECT_EQ(field(bytes + 1024, 256), "");
    EXPECT_EQ(field(bytes + 1024 + 256, 256), "http://u/c");

    const _QVUpdateInfo zero;
    const struct {
        int result;
        std::string body;
        int code;
        // all_zero marks cases where every byte of the record must still equal a
        // default-constructed one; the last two cases set Name, so they are not compared.
        bool all_zero;
    } cases[] = {
        {0, "0", 0, true},
        {0, "-1", -1, true},
        {0, "  42 and words", 42, true},
        {0, "", 0, true},
        {0, "words", 0, true},
        {404, k_release, 404, true},
        {0, "<UpdateInfo><Files /></UpdateInfo>", k_bad, true},
        {0, "<UpdateInfo><ForceUpdate>True</ForceUpdate></UpdateInfo>", 0, true},
        {0, "<UpdateInfo><Name>" + std::string(300, 'n') + "</Name></UpdateInfo>", 0, false},
        {0, std::string("<UpdateInfo><Name>x</Name></UpdateInfo>\0<junk", 46), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        _QVUpdateInfo got;
        EXPECT_EQ(update_decode_body(c.result, c.body, got), c.code);
        if (c.all_zero) {
            EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0);
        }
    }
    _QVUpdateInfo named;
    // The root element is not required to be UpdateInfo, and a 300-character name is cut to 255
    // characters so the 256-byte field keeps its terminator.
    update_decode_body(0, "<U><Name>" + std::string(300, 'n') + "</Name></U>", named);
    EXPECT_EQ(field(named.Name, 256), std::string(255, 'n'));
}

TEST(UpdateInfo, CopiesTakeTheFileArrayOver) {
    _QVUpdateInfo a;
    ASSERT_EQ(update_decode_body(0, k_release, a), 0);
    const _QVUpdateFile* files = val(a.Files);
    // Copy construction takes the file pointer over and clears it in the source, so exactly one
    // record owns the array at a time.
    _QVUpdateInfo b(a);
    EXPECT_EQ(val(a.Files), nullptr);
    EXPECT_EQ(val(b.Files), files);
    EXPECT_EQ(val(b.FileCount), 3);
    EXPECT_EQ(field(b.Name, 256), "Viewer");
    _QVUpdateInfo c;
    ASSERT_EQ(update_decode_body(0, k_release, c), 0);
    // Assigning over a record with files of its own frees them.
    c = b;
    EXPECT_EQ(val(c.Files), files);
    EXPECT_EQ(val(b.Files), nullptr);
    // Self-assignment must leave the array in place rather than clear or free it.
    c = c;
    EXPECT_EQ(val(c.Files), files);
    // Passing by value hands the array along.
    const auto take = [](_QVUpdateInfo info) { return val(info.Files) != nullptr; };
    EXPECT_TRUE(take(c));
    EXPECT_EQ(val(c.Files), nullptr);
}

}  // namespace
