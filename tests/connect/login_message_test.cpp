// The device login message: header, XML text, salted digest and the
// protocol-version rule. Digests are checked with the peers' own MD5.

#include "connect/login_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bas/cxml.h"
#include "bas/mem.h"
#include "connect/record_text.h"
#include "peers/common/md5.h"

namespace {

// The clock is fixed at 2015-06-01 08:05:09, which formats to the Time text "20150601080509" used
// in every expected digest below.
bas::time_info_t fixed_clock() {
    return {2015, 6, 1, 8, 5, 9};
}

// SetUp swaps in the fixed clock and keeps the previous one, and TearDown puts it back. That way
// no other test sees the fixed time.
class LoginMessageTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = login_set_clock(&fixed_clock); }
    void TearDown() override { login_set_clock(previous_); }

    // Fills the fields the request is built from, with a fixed serial number.
    static auth_info_t login(const char* user, const char* password, const char* token = "") {
        auth_info_t a;
        record_text_set(a.user, user);
        record_text_set(a.password, password);
        record_text_set(a.token, token);
        record_text_set(a.sn, "QV0123456789A");
        return a;
    }
    // The XML text of a request, checked against its header.
    static std::string text_of(const std::string& request) {
        EXPECT_GE(request.size(), 12u);
        const unsigned char* h = reinterpret_cast<const unsigned char*>(request.data());
        const uint32_t length = (h[4] << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
        EXPECT_EQ(length, request.size() - 12);
        return request.substr(12);
    }
    // Returns the text between the first opening and first closing tag, or "<absent>" if either is
    // missing. The offset adds 2 for "<" and ">".
    static std::string element(const std::string& xml, const std::string& tag) {
        const std::size_t a = xml.find("<" + tag + ">");
        const std::size_t b = xml.find("</" + tag + ">");
        if (a == std::string::npos || b == std::string::npos) return "<absent>";
        return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
    }

    login_clock_fn previous_ = nullptr;
};

TEST_F(LoginMessageTest, HeaderIsThreeBigEndianWords) {
    // The header holds three words: command, length 0x1234 and a zero third word. transfer()
    // writes each one big-endian, and calling it again brings back host order, so the values read
    // back unchanged.
    authenticate::qv_protocol_header_t h{k_login_command, 0x1234, 0};
    h.transfer();
    const unsigned char expected[12] = {0, 0, 6, 0x0D, 0, 0, 0x12, 0x34, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&h, expected, 12), 0);
    h.transfer();
    EXPECT_EQ(h.command, 1549u);
    EXPECT_EQ(h.length, 0x1234u);
}

TEST_F(LoginMessageTest, GoldenRequestBytes) {
    // The digest is the MD5 hex of the fixed prefix, the Time text, the user and the password,
    // here "admin" and "12345".
    const std::string digest = peer_md5::hex_digest("pexrud20150601080509admin12345");
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<Message>\n"
        "    <Authentication>" +
        digest +
        "</Authentication>\n"
        "    <Time>20150601080509</Time>\n"
        "    <Type>0</Type>\n"
        "    <Sn>QV0123456789A</Sn>\n"
        "    <Ver>2.0</Ver>\n"
        "</Message>\n";
    std::string expected("\x00\x00\x06\x0D\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    // The length goes in bytes 6 and 7 only, which holds while the XML is under 65536 bytes; bytes
    // 4 and 5 stay zero.
    expected[6] = static_cast<char>(xml.size() >> 8);
    expected[7] = static_cast<char>(xml.size() & 0xFF);
    expected += xml;
    EXPECT_EQ(build_login_request(login("admin", "12345")), expected);
}

TEST_F(LoginMessageTest, DigestCoversTheTokenOrUserAndPassword) {
    struct row {
        const char* user;
        const char* password;
        const char* token;
        const char* secret;
    };
    // The secret is the token whenever it is non-empty, and user plus password otherwise. An empty
    // password leaves just the user, and an empty user with a token still uses the token.
    for (const row r : {row{"admin", "12345", "", "admin12345"}, row{"admin", "", "", "admin"},
                        row{"admin", "12345", "T0KEN", "T0KEN"}, row{"", "", "T0KEN", "T0KEN"}}) {
        const std::string xml = text_of(build_login_request(login(r.user, r.password, r.token)));
        EXPECT_EQ(element(xml, "Authentication"),
                  peer_md5::hex_digest(std::string("pexrud20150601080509") + r.secret))
            << r.user << "/" << r.password << "/" << r.token;
    }
    char out[k_login_digest_size];
    // With only the first text given and null for the rest, the digest covers the prefix and that
    // text alone, with no Time part.
    make_login_digest(out, "a", nullptr, nullptr);
    EXPECT_EQ(std::string(out), peer_md5::hex_digest("pexruda"));
}

TEST_F(LoginMessageTest, FlowStatisticsTextsOnlyWhenSetAfterVerUserNameFirst) {
    struct row {
        const char* user_name;
        const char* web_url;
        const char* tail;  // what follows Ver
    };
    // UserName and WebUrl appear after Ver only when non-empty, with UserName first. auth_type 3
    // becomes the Type text.
    for (const row r :
         {row{"", "", "</Message>"}, row{"acct", "", "<UserName>acct</UserName></Message>"},
          row{"", "http://x", "<WebUrl>http://x</WebUrl></Message>"},
          row{"acct", "http://x",
              "<UserName>acct</UserName><WebUrl>http://x</WebUrl></Message>"}}) {
        auth_info_t a = login("admin", "1");
        record_text_set(a.user_name, r.user_name);
        record_text_set(a.web_url, r.web_url);
        a.auth_type = 3;
        std::string xml = text_of(build_login_request(a));
        std::string flat;
        // Newlines and spaces are stripped, so the tail can be compared without the request's
        // indentation.
        for (char c : xml)
            if (c != '\n' && c != ' ') flat.push_back(c);
        const std::size_t ver = flat.find("<Ver>2.0</Ver>");
        ASSERT_NE(ver, std::string::npos);
        EXPECT_EQ(flat.substr(ver + std::strlen("<Ver>2.0</Ver>")), r.tail);
        EXPECT_EQ(element(xml, "Type"), "3");
        EXPECT_EQ(element(xml, "Sn"), "QV0123456789A");
    }
}

TEST_F(LoginMessageTest, SerialNumberIsSentEvenWhenEmpty) {
    auth_info_t a = login("u", "p");
    // An empty serial number still produces an Sn element.
    a.sn[0] = 0;
    const std::string xml = text_of(build_login_request(a));
    EXPECT_NE(xml.find("<Sn"), std::string::npos);
}

TEST_F(LoginMessageTest, LongestTextsGoOutWholeWithTheirDigest) {
    // Every field at its largest: far beyond the fixed send and digest areas
    // the message once had to fit.
    const std::string user(255, 'u'), password(49, 'p'), user_name(255, 'n'), web_url(49, 'w');
    auth_info_t a = login(user.c_str(), password.c_str());
    record_text_set(a.user_name, user_name.c_str());
    record_text_set(a.web_url, web_url.c_str());
    const std::string request = build_login_request(a);
    ASSERT_GT(request.size(), 512u);
    const std::string xml = text_of(request);
    EXPECT_EQ(element(xml, "UserName"), user_name);
    EXPECT_EQ(element(xml, "WebUrl"), web_url);
    EXPECT_EQ(element(xml, "Authentication"),
              peer_md5::hex_digest("pexrud20150601080509" + user + password));
}

TEST_F(LoginMessageTest, TimeTextIsFourteenDigits) {
    char out[k_login_time_size];
    // format_login_time returns its own buffer and writes the 14 digits year, month, day, hour,
    // minute, second.
    EXPECT_EQ(format_login_time(out, sizeof(out)), out);
    EXPECT_STREQ(out, "20150601080509");
}

TEST_F(LoginMessageTest, ReplyVersionRule) {
    struct row {
        const char* body;
        int version;
    };
    // Only a Ver directly under the root counts. The rows show a value read as 2 or more (even
    // quoted, or "3") giving 2. Anything lower, missing, nested or unparsable gives 1.
    const row rows[] = {
        {"<Message><Ver>1.2</Ver></Message>", 1},
        {"<Message><Ver>2.0</Ver></Message>", 2},
        {"<Message><Ver>\"2.0\"</Ver></Message>", 2},
        {"<Message><Ver>3</Ver></Message>", 2},
        {"<Message><UserType>0</UserType></Message>", 1},
        {"<Message><Inner><Ver>2.0</Ver></Inner></Message>", 1},  // only a child of the root
        {"not xml at all", 1},
        // The empty-body stand-ins: their quoted "1.0" reads as 1.0.
        {k_default_login_reply, 1},
        {k_default_relay_reply, 1},
    };
    for (const row& r : rows) EXPECT_EQ(login_reply_version(r.body), r.version) << r.body;
}

}  // namespace
