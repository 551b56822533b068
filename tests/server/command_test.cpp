// The generic command against the simulated platform: the body goes out as
// it is and the reply comes back undecoded, starting with the header's
// closing CR LF; every failure is (null, 0).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bas/mem.h"
#include "server/websvc_errors.h"
#include "websvc_support/websvc_fixture.h"

namespace {

using websvc_test::WebsvcTest;

// A SOAP 1.1 request of exactly size bytes, as the application writes them.
std::string envelope_of_size(std::size_t size) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Echo><pad>";
    const std::string tail = "</pad></Echo></soap:Body></soap:Envelope>";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

class CommandTest : public WebsvcTest {
protected:
    // The reply text and length; the text is freed here.
    std::pair<std::string, int> command(const char* op, const char* body, bool* null = nullptr) {
        const auto [text, length] =
            run_as<char*, int>([&](callback_m* d) { ws_.common_command(op, body, d); });
        if (null) *null = text == nullptr;
        std::string copy = text ? std::string(text) : "";
        if (text) EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(length));
        mem_free(text);
        return {copy, length};
    }
};

TEST_F(CommandTest, TheReplyComesBackWithItsLeadingLineBreak) {
    const std::string body = envelope_of_size(500);
    const auto [reply, length] = command("Echo", body.c_str());
    EXPECT_EQ(length, 502);
    EXPECT_EQ(reply, "\r\n" + body);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].body(), body) << "sent byte for byte, no envelope added";
    EXPECT_EQ(logged[0].header_value("Content-Length"), " 500");
}

TEST_F(CommandTest, FailuresGiveNoText) {
    const std::string body = envelope_of_size(300);
    const char* const scripts[] = {
        "Echo status 500 Internal Server Error",
        "Echo fault Something broke",
        "Echo status 404 Not Found",
        "Echo close",
    };
    for (const char* s : scripts) {
        script(s);
        bool null = false;
        const auto [reply, length] = command("Echo", body.c_str(), &null);
        EXPECT_TRUE(null) << s;
        EXPECT_EQ(length, 0) << s;
    }
    // An operation name that would add a header line is never sent.
    const std::size_t sent = peer_.requests().size();
    bool null = false;
    command("Echo\r\nX-Evil: 1", body.c_str(), &null);
    EXPECT_TRUE(null);
    EXPECT_EQ(peer_.requests().size(), sent);
}

TEST_F(CommandTest, ANulByteCutsTheReply) {
    const std::string body = envelope_of_size(200);
    script("Echo nul 50");
    const auto [reply, length] = command("Echo", body.c_str());
    EXPECT_EQ(length, 2 + 50);
    EXPECT_EQ(reply, "\r\n" + body.substr(0, 50));
}

TEST_F(CommandTest, AnEmptyBodyIsSentAsItIs) {
    // The platform refuses it; the answer decides the outcome.
    bool null = false;
    command("Echo", "", &null);
    EXPECT_TRUE(null);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].header_value("Content-Length"), " 0");
    command("Echo", nullptr, &null);
    EXPECT_TRUE(null);
    EXPECT_EQ(peer_.requests().back().header_value("Content-Length"), " 0");
    // The reply to a request the platform answers is delivered whatever it holds.
    script("Echo body not xml at all");
    const auto [reply, length] = command("Echo", envelope_of_size(200).c_str());
    EXPECT_EQ(reply, "\r\nnot xml at all");
    EXPECT_EQ(length, 16);
}

}  // namespace
