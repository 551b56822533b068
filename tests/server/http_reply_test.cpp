#include "server/http_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "server/websvc_errors.h"
#include "server/websvc_settings.h"

namespace {

using namespace websvc_http;

TEST(HttpReply, ContentLengthReadsDigitsFromTheRight) {
    const struct {
        std::string text;
        uint64_t length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 120\r\n\r\n", 120},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1 2\r\n\r\n", 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: x9y\r\n\r\n", 9},
        {"HTTP/1.1 200 OK\r\nServer: a\r\n\r\n", 0},
        // Only a line that does not start the reply counts.
        {"Content-Length: 5\r\n\r\n", 0},
        // The body's own text is not the header.
        {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 7\r\n", 0},
        // Too many digits saturate instead of wrapping to a small number.
        {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551617\r\n\r\n",
         1'000'000'000'000'000'000ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_length(c.text, find_header_end(c.text)), c.length) << c.text;
}

TEST(HttpReply, CompletionRules) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    const struct {
        std::string text;
        uint64_t received;
        bool complete;
    } cases[] = {
        {head + "0123456789", head.size() + 10, true},
        {head + "012345678", head.size() + 9, false},
        // The count decides, not the kept text (a NUL byte shortens the text).
        {head + "0123", head.size() + 10, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n<soap:Envelope", 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n</soap:Envelope>", 0, true},
        {"HTTP/1.1 404 Not Found\r\n\r\n<html></html>\r\n", 0, true},
        {"HTTP/1.1 404 Not Found\r\n\r\n<HTML></HTML>\r\n", 0, true},
        {"HTTP/1.1 404 Not Found\r\n\r\n<html></html>", 0, false},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n", 500, false},
        // Without Content-Length a read that ends after the blank line is no
        // end: only the envelope's end (or the connection closing) is.
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<partial>", 40, false},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<a:Envelope></a:Envelope>", 60, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 38, true},
        {"", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(reply_complete(c.text, c.received), c.complete) << c.text;
}

TEST(HttpReply, DecisionByStatusAndHeader) {
    {
        const decision_t d = decide("");
        EXPECT_EQ(d.code, k_websvc_bad_reply);
        EXPECT_FALSE(d.fault);
    }
    {
        const std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
        const decision_t d = decide(text);
        EXPECT_EQ(d.code, 0u);
        EXPECT_EQ(d.body, "\r\nbody");
        EXPECT_EQ(d.header_block, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n");
    }
    {
        const decision_t d =
            decide("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nfault");
        EXPECT_EQ(d.code, k_websvc_bad_status);
        EXPECT_TRUE(d.fault);
        EXPECT_EQ(d.fault_text, "\r\n\r\nfault");
    }
    const char* refused[] = {
        "HTTP/1.1 404 Not Found\r\n\r\n<html></html>\r\n",
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n",  // no header end
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n",                // no blank line
        "garbage",
        // "200 OK" must be in the status line, not in a later header.
        "HTTP/1.1 302 Found\r\nX-Note: 200 OK\r\n\r\n",
    };
    for (const char* text : refused) {
        const decision_t d = decide(text);
        EXPECT_EQ(d.code, k_websvc_bad_status) << text;
        EXPECT_FALSE(d.fault) << text;
    }
}

TEST(HttpReply, CookiesFromTheLastTwoCookieLines) {
    const struct {
        std::string block;
        std::string cookie1;
        std::string cookie2;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n",
         " b=2; path=/", " a=1; path=/"},
        // The platform's session cookie on the last line changes nothing.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: ASP.NET_SessionId=s\r\n", "old1",
         "old2"},
        // On the line before the last it keeps only cookie 2.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: ASP.NET_SessionId=s; path=/\r\nSet-Cookie: T=9; "
         "path=/\r\n",
         " T=9; path=/", "old2"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", "old1", "old2"},
        // Only the last two lines count.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: x=0\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n", " b=2",
         " a=1"},
        // A line break of any kind ends the value: nothing of the server's
        // can become a header line of the next request.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: c=3\nInjected: yes\r\n", " c=3", "old2"},
    };
    for (const auto& c : cases) {
        std::string cookie1 = "old1", cookie2 = "old2";
        take_cookies(c.block, cookie1, cookie2);
        EXPECT_EQ(cookie1, c.cookie1) << c.block;
        EXPECT_EQ(cookie2, c.cookie2) << c.block;
    }
}

TEST(HttpReply, RequestHeaderBytes) {
    request_header_t h;
    h.type = MSG_TYPE_CLIENT;
    h.host_line = "Host: plat.example";
    h.op = "GetTime";
    h.body_length = 321;
    h.platform[0] = "ios";
    h.platform[1] = "phone";
    h.platform[2] = "1.2";
    h.cookie1 = " b=2; path=/";
    h.cookie2 = " a=1; path=/";
    std::string out;
    build_request_header(h, out);
    EXPECT_EQ(out,
              "POST /Service/Clientex.asmx HTTP/1.1\r\n"
              "Content-Type: text/xml; charset=utf-8\r\n"
              "Host: plat.example\r\n"
              "Content-Length: 321\r\n"
              "SOAPAction: \"" +
                  websvc_service_namespace() +
                  "/GetTime\"\r\n"
                  "User-Agent: ios phone 1.2\r\n"
                  "Cookie:  b=2; path=/; a=1; path=/\r\n\r\n");

    request_header_t t;
    t.type = MSG_TYPE_TOKEN;
    t.host_line = "Host: token.example";
    t.op = "SaveDeviceToken";
    build_request_header(t, out);
    EXPECT_EQ(out,
              "POST /TokenService.asmx HTTP/1.1\r\n"
              "Content-Type: text/xml; charset=utf-8\r\n"
              "Host: token.example\r\n"
              "Content-Length: 0\r\n"
              "SOAPAction: \"" +
                  websvc_provider_namespace() +
                  "SaveDeviceToken\"\r\n"
                  "User-Agent:   \r\n\r\n");

    t.type = MSG_TYPE_MANAGE;
    build_request_header(t, out);
    EXPECT_EQ(out.rfind("POST /Service/Manage.asmx HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(out.find("SOAPAction: \"" + websvc_service_namespace() + "/SaveDeviceToken\""),
              std::string::npos);
}

TEST(HttpReply, AssemblerKeepsTextUpToANulButCountsEveryByte) {
    reply_assembler_t r;
    r.reset(16, 1024);
    const char first[] = {'a', 'b', '\0', 'c'};
    r.append(first, sizeof first);
    r.append("de", 2);
    EXPECT_EQ(r.text(), "abde");
    EXPECT_EQ(r.received(), 6u);
    r.reset(16, 1024);
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.received(), 0u);
}

// Room for the announced length is made once the header is in, so that a
// large reply is not copied at every doubling; an announced length beyond
// the limit gets no more than the limit.
TEST(HttpReply, AssemblerMakesRoomForTheAnnouncedLengthUpToItsLimit) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: ";
    struct {
        const char* length;
        std::size_t at_least, below;
    } cases[] = {{"5000", 5000, 1u << 20}, {"999999999999", 1u << 16, (1u << 16) + 1024}};
    for (const auto& c : cases) {
        reply_assembler_t r;
        r.reset(16, 1u << 16);
        const std::string header = head + c.length + "\r\n\r\n";
        r.append(header.data(), 10);  // no header end yet: no room made
        EXPECT_LT(r.text().capacity(), 1024u) << c.length;
        r.append(header.data() + 10, header.size() - 10);
        EXPECT_GE(r.text().capacity(), c.at_least) << c.length;
        EXPECT_LT(r.text().capacity(), c.below) << c.length;
        r.append("<a/>", 4);
        EXPECT_EQ(r.text(), header + "<a/>");
    }
}

TEST(WebsvcSettings, NamespaceSettingForms) {
    EXPECT_EQ(websvc_namespace_setting(nullptr, "http://d/service", false), "http://d/service");
    EXPECT_EQ(websvc_namespace_setting("http://x/service/", "http://d", false), "http://x/service");
    EXPECT_EQ(websvc_namespace_setting("http://tok", "http://d/", true), "http://tok/");
    // A value that would break the header line falls back to the default.
    EXPECT_EQ(websvc_namespace_setting("http://x/\r\nEvil: 1", "http://d", false), "http://d");
    EXPECT_EQ(websvc_namespace_setting("http://x/\"q", "http://d", false), "http://d");
    EXPECT_EQ(websvc_namespace_setting("", "http://d/", true), "http://d/");
}

}  // namespace
