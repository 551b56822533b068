// The web-service transport against the simulated platform: queue order,
// cancel, connection reuse, completion rules, status decisions, cookies,
// guards and refused inputs.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bas/net/name_lookup.h"
#include "server/websvc_errors.h"
#include "server/websvc_settings.h"
#include "websvc_support/transport_fixture.h"

namespace {

using websvc_test::k_test_step_ms;
using websvc_test::reply_t;
using websvc_test::TransportTest;

std::string escaped(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// All three requests are queued at once; the first one's callback asks the peer how many requests
// it has received, which shows whether the second was written before the first reply came back.
TEST_F(TransportTest, RequestsRunInOrderOneAfterTheOtherOnOneConnection) {
    std::string count_during_first;
    server_->send_message(
        "GetTime", soap("GetTime"),
        [this, &count_during_first](unsigned int code, const char* text) {
            // The next request must not be on the wire yet.
            count_during_first = peer_.control("count");
            got_.reply("first")(code, text);
        },
        MSG_TYPE_CLIENT);
    send("GetMyIP", "second");
    send("GetTime", "third");
    ASSERT_TRUE(got_.wait_for(3));
    const auto all = got_.all();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].tag, "first");
    EXPECT_EQ(all[1].tag, "second");
    EXPECT_EQ(all[2].tag, "third");
    for (const reply_t& r : all) {
        EXPECT_EQ(r.code, 0u);
        // rfind with position 0 tests for a prefix: each text begins at the CR LF of the blank
        // line that ends the headers, followed by the XML.
        EXPECT_EQ(r.text.rfind("\r\n<?xml", 0), 0u)
            << "the body starts with the blank line's CR LF";
    }
    EXPECT_NE(all[0].text.find("<GetTimeResult>2015-08-20T10:11:12.345</GetTimeResult>"),
              std::string::npos);
    // "ok 1" means the peer had received exactly one request when the first reply was delivered.
    EXPECT_EQ(count_during_first, "ok 1");

    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& r : logged) {
        EXPECT_EQ(r.check, "ok") << r.bytes;
        EXPECT_EQ(r.conn, logged[0].conn) << "kept connection reused";
    }
    const std::string body = logged[0].body();
    // The header is compared byte for byte: Content-Length is the size of the logged body, Host
    // carries no port, and SOAPAction quotes the service namespace, a "/" and the operation.
    EXPECT_EQ(logged[0].header(),
              "POST /Service/Clientex.asmx HTTP/1.1\r\n"
              "Content-Type: text/xml; charset=utf-8\r\n"
              "Host: 127.0.0.1\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) +
                  "\r\n"
                  "SOAPAction: \"" +
                  websvc_service_namespace() +
                  "/GetTime\"\r\n"
                  "User-Agent: ios model 1.0\r\n\r\n");
    EXPECT_EQ(body.find('\0'), std::string::npos);
}

// The scripted 200 ms delay keeps GetTime on the wire while three more wait. Cancel answers the
// waiting ones first, in queue order, with k_websvc_cancelled and no text; the request in flight
// still completes normally.
TEST_F(TransportTest, CancelDropsQueuedRequestsInOrderAndLeavesTheOneInFlight) {
    script("GetTime delay 200");
    send("GetTime", "in flight");
    send("GetMyIP", "queued 1");
    send("GetMyIP", "queued 2");
    send("GetMyIP", "queued 3");
    server_->cancel();
    ASSERT_TRUE(got_.wait_for(4));
    auto all = got_.all();
    ASSERT_EQ(all.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].tag, "queued " + std::to_string(i + 1));
        EXPECT_EQ(all[i].code, k_websvc_cancelled);
        EXPECT_FALSE(all[i].has_text);
    }
    EXPECT_EQ(all[3].tag, "in flight");
    EXPECT_EQ(all[3].code, 0u);
    // The queue goes on after a cancel.
    EXPECT_EQ(call("GetMyIP").code, 0u);
    // Only two requests reached the peer: the GetTime in flight and the GetMyIP sent after the
    // cancel. The cancelled ones were never written.
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].op, "GetTime");
    EXPECT_EQ(logged[1].op, "GetMyIP");
}

// now_ is the fixture's clock in seconds. A kept connection's age counts from when it was opened,
// not from its last use: at 60 s it is still reused, and at 61 s a new one opens.
TEST_F(TransportTest, KeepTimeCountsFromTheConnectionsStart) {
    EXPECT_EQ(call().code, 0u);  // connects at 1000
    now_ = 1060;
    EXPECT_EQ(call().code, 0u);  // 60 s: reused
    now_ = 1061;
    EXPECT_EQ(call().code, 0u);  // 61 s: a new connection, although used a second ago
    now_ = 1062;
    EXPECT_EQ(call().code, 0u);  // reused: 1 s into the new one
    // With a keep time of 0 nothing is kept, so each of the last two calls opens its own
    // connection.
    server_->set_keep_time(0);
    EXPECT_EQ(call().code, 0u);  // keep time 0: always new
    EXPECT_EQ(call().code, 0u);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_EQ(logged[1].conn, logged[0].conn);
    EXPECT_NE(logged[2].conn, logged[1].conn);
    EXPECT_EQ(logged[3].conn, logged[2].conn);
    EXPECT_NE(logged[4].conn, logged[3].conn);
    EXPECT_NE(logged[5].conn, logged[4].conn);
}

// Token requests go to the address given to set_token_addr and never keep their connection, and
// the client connection used before them is not reused afterwards either.
TEST_F(TransportTest, TokenRequestsAlwaysConnectToTheTokenServer) {
    EXPECT_EQ(call().code, 0u);
    server_->set_token_addr("127.0.0.1", peer_.token_port());
    const args_t token = {{"username", "demo"}, {"deviceType", "1"}, {"deviceToken", "t"},
                          {"forall", "0"},      {"status", "1"},     {"timestamp", ""},
                          {"starttime", ""},    {"endtime", ""},     {"sn", ""},
                          {"key", ""},          {"sound", ""}};
    EXPECT_EQ(call("SaveDeviceToken", MSG_TYPE_TOKEN, token).code, 0u);
    EXPECT_EQ(call("SaveDeviceToken", MSG_TYPE_TOKEN, token).code, 0u);
    EXPECT_EQ(call().code, 0u);
    EXPECT_EQ(
        call("Authenticate", MSG_TYPE_MANAGE, {{"adminUserName", "root"}, {"password", "toor"}})
            .code,
        0u);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 5u);
    for (const auto& r : logged) EXPECT_EQ(r.check, "ok") << r.bytes;
    EXPECT_EQ(logged[1].port, "token");
    EXPECT_EQ(logged[2].port, "token");
    EXPECT_NE(logged[2].conn, logged[1].conn) << "a token connection is never reused";
    // header_value keeps the space after the colon. Unlike the client action, the provider
    // namespace is joined to the operation with no "/" between them.
    EXPECT_EQ(logged[1].header_value("SOAPAction"),
              " \"" + websvc_provider_namespace() + "SaveDeviceToken\"");
    EXPECT_NE(logged[1].header().find("POST /TokenService.asmx HTTP/1.1\r\n"), std::string::npos);
    // After a token request the client server gets a new connection, which
    // the management endpoint then shares.
    EXPECT_EQ(logged[3].port, "main");
    EXPECT_NE(logged[3].conn, logged[0].conn);
    EXPECT_EQ(logged[4].conn, logged[3].conn);
    EXPECT_NE(logged[4].header().find("POST /Service/Manage.asmx HTTP/1.1\r\n"), std::string::npos);
}

// Each case scripts one raw reply to GetTime and expects a code and, for code 0, the exact text.
// An ordinary call must succeed after each case, so no failure leaves the transport stuck.
TEST_F(TransportTest, ReplyCompletionVariants) {
    // The first case announces 120 body bytes and has the peer deliver them in pieces; the text
    // must still hold all 120 after the blank line's CR LF.
    const std::string body120(120, 'x');
    const struct {
        std::string name;
        std::string script;
        unsigned int code;
        std::string text;  // expected text, when code is 0
    } cases[] = {
        {"content length over three reads",
         "rawsplit 60 40 " + escaped("HTTP/1.1 200 OK\r\nContent-Length: 120\r\n\r\n" + body120), 0,
         "\r\n" + body120},
        {"content length written 1 2",
         "raw " + escaped("HTTP/1.1 200 OK\r\nContent-Length: 1 2\r\n\r\n0123456789AB"), 0,
         "\r\n0123456789AB"},
        {"envelope end before the announced length",
         "raw " + escaped("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n<soap:Envelope>"
                          "</soap:Envelope>"),
         0, "\r\n<soap:Envelope></soap:Envelope>"},
        {"closed by the server before the announced length",
         "rawclose " + escaped("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<short/>"),
         k_websvc_io_failed, ""},
        {"html page", "raw " + escaped("HTTP/1.1 200 OK\r\n\r\n<html>hi</html>\r\n"), 0,
         "\r\n<html>hi</html>\r\n"},
        {"no blank line", "noblank", k_websvc_bad_status, ""},
        {"404", "status 404 Not Found", k_websvc_bad_status, ""},
        {"nothing sent", "close", k_websvc_bad_reply, ""},
        {"only a nul byte", "rawclose \\0", k_websvc_bad_reply, ""},
    };
    for (const auto& c : cases) {
        // A script is prefixed with the operation it affects and applies to one reply only, which
        // is why the plain call at the end of the loop gets the normal answer.
        script("GetTime " + c.script);
        const reply_t r = call();
        EXPECT_EQ(r.code, c.code) << c.name;
        // has_text is set exactly when the code is 0: a failure hands over no text at all, not an
        // empty one.
        EXPECT_EQ(r.has_text, c.code == 0) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(r.text, c.text) << c.name;
        }
        // Whatever happened, the transport goes on.
        EXPECT_EQ(call().code, 0u) << "after " << c.name;
    }
    for (const auto& r : peer_.requests()) EXPECT_EQ(r.check, "ok") << r.bytes;
}

// The expected text is the blank line's CR LF plus the ten characters "<?xml vers". Nothing of the
// read after the NUL is kept, yet the code is still 0.
TEST_F(TransportTest, ANulByteEndsWhatIsKeptOfItsRead) {
    script("GetTime nul 10");
    const reply_t r = call();
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "\r\n<?xml vers");
}

// A SOAP fault reaches the fault callback first, with k_websvc_fault_text and a text that starts
// with two CR LFs. Only then does the request's own callback run, with k_websvc_bad_status and no
// text.
TEST_F(TransportTest, ServerFaultGoesToTheFaultCallbackFirst) {
    server_->set_fault_callback(got_.fault());
    script("GetTime fault Device is offline");
    const reply_t r = call();
    ASSERT_TRUE(got_.wait_for(2));
    const auto all = got_.all();
    EXPECT_EQ(all[0].tag, "fault");
    EXPECT_EQ(all[0].code, k_websvc_fault_text);
    EXPECT_EQ(all[0].text.rfind("\r\n\r\n<?xml", 0), 0u);
    EXPECT_NE(all[0].text.find("Device is offline"), std::string::npos);
    EXPECT_EQ(all[1].tag, "GetTime");
    EXPECT_EQ(all[1].code, k_websvc_bad_status);
    EXPECT_FALSE(all[1].has_text);
    // A 404 is no fault.
    script("GetTime status 404 Not Found");
    EXPECT_EQ(call().code, k_websvc_bad_status);
    // Three entries in all means the 404 added only its own reply and never reached the fault
    // callback.
    EXPECT_EQ(got_.size(), 3u);
}

// Two Set-Cookie lines are replayed as one Cookie line, the last line's cookie first, after two
// spaces, as the header's final line. A reply whose last cookie is ASP.NET_SessionId leaves them
// unchanged, and clear_cookies drops the line.
TEST_F(TransportTest, CookiesOfTheLastTwoLinesAreReplayed) {
    script("GetTime raw " +
           escaped("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; "
                   "path=/\r\nContent-Length: 2\r\n\r\nok"));
    EXPECT_EQ(call().code, 0u);
    EXPECT_EQ(call().code, 0u);
    // A reply whose last cookie line is the platform's session cookie
    // changes nothing.
    script("GetTime raw " + escaped("HTTP/1.1 200 OK\r\nSet-Cookie: ASP.NET_SessionId=zz; "
                                    "path=/\r\nContent-Length: 2\r\n\r\nok"));
    EXPECT_EQ(call().code, 0u);
    EXPECT_EQ(call().code, 0u);
    server_->clear_cookies();
    EXPECT_EQ(call().code, 0u);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[0].header_value("Cookie"), "");
    EXPECT_EQ(logged[1].header_value("Cookie"), "  b=2; path=/; a=1; path=/");
    EXPECT_NE(logged[1].header().find("\r\nCookie:  b=2; path=/; a=1; path=/\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(logged[3].header_value("Cookie"), "  b=2; path=/; a=1; path=/");
    EXPECT_EQ(logged[4].header().find("Cookie"), std::string::npos);
}

// With the short value as the second guard argument, the reply guard ends both a silent server and
// one that keeps sending slowly. Trickling bytes do not keep the request alive, and the connection
// is not kept after a time-out.
TEST_F(TransportTest, ReplyGuardCutsOffASilentOrTricklingServer) {
    set_short_guards(k_test_step_ms, websvc_test::k_short_guard_ms);
    script("GetTime silence");
    EXPECT_EQ(call().code, k_websvc_timed_out);
    script("GetTime trickle 40");
    EXPECT_EQ(call().code, k_websvc_timed_out);
    // The next request connects anew and succeeds.
    EXPECT_EQ(call().code, 0u);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[1].conn, logged[0].conn);
    EXPECT_NE(logged[2].conn, logged[1].conn);
}

// Three nonblocking connects to a listener with a backlog of 0 use up its queue. The transport's
// connect then gets no answer, and only the connect guard ends it.
TEST_F(TransportTest, ConnectGuardAgainstAListenerThatNeverAccepts) {
    // A listener with a full accept queue drops further connection attempts.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back into a.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(f, F_SETFL, O_NONBLOCK);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    set_short_guards(websvc_test::k_short_guard_ms, k_test_step_ms);
    server_->set_addr("127.0.0.1", ntohs(a.sin_port));
    EXPECT_EQ(call().code, k_websvc_timed_out);
    for (int f : fillers) ::close(f);
    ::close(listener);
    server_->set_addr("127.0.0.1", peer_.port());
    EXPECT_EQ(call().code, 0u);
}

// Stands in as the name lookup and returns false for every name, so the host set below cannot be
// resolved.
bool no_such_host(const char*, char*, std::size_t) {
    return false;
}

// Binding to port 0, reading the port back and closing the socket leaves a loopback port with no
// listener, so connecting to it fails.
TEST_F(TransportTest, UnreachableServersFailOnlyTheirRequest) {
    // Nothing listens on a port just released.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    // Addresses apply from the moment their setter runs on the strand, so
    // each request here is answered before the next address is set.
    server_->set_addr("127.0.0.1", ntohs(a.sin_port));
    EXPECT_EQ(call().code, k_websvc_io_failed);
    // net_set_lookup returns the lookup it replaces, and that lookup is put back right after the
    // failing call.
    const net_lookup_fn previous = net_set_lookup(&no_such_host);
    server_->set_addr("platform.invalid", peer_.port());
    EXPECT_EQ(call().code, k_websvc_io_failed);
    net_set_lookup(previous);
    server_->set_addr("127.0.0.1", peer_.port());
    EXPECT_EQ(call().code, 0u);
    EXPECT_EQ(peer_.requests().size(), 1u);
}

// After the peer closes every connection, the next request goes out on the dead kept connection.
// Depending on when the close is noticed, it fails with k_websvc_io_failed or k_websvc_bad_reply,
// and it is not retried: the peer logs only two requests.
TEST_F(TransportTest, AStaleKeptConnectionFailsOnceWithoutRetry) {
    EXPECT_EQ(call().code, 0u);
    ASSERT_EQ(peer_.control("close-all"), "ok");
    const reply_t stale = call();
    EXPECT_TRUE(stale.code == k_websvc_io_failed || stale.code == k_websvc_bad_reply)
        << std::hex << stale.code;
    EXPECT_EQ(call().code, 0u);
    EXPECT_EQ(peer_.requests().size(), 2u);
}

TEST_F(TransportTest, AReplyTooLargeFailsAsAReadError) {
    // A 6000-byte body exceeds max_reply_bytes of 4096 and fails as a read error; the following
    // call still succeeds.
    timing_.max_reply_bytes = 4096;
    server_->set_timing(timing_);
    script("GetTime raw " +
           escaped("HTTP/1.1 200 OK\r\nContent-Length: 6000\r\n\r\n" + std::string(6000, 'y')));
    EXPECT_EQ(call().code, k_websvc_io_failed);
    EXPECT_EQ(call().code, 0u);
}

TEST_F(TransportTest, LineBreaksNeverReachAHeader) {
    EXPECT_EQ(call().code, 0u);
    // Each setter here gets input it must reject (a line break, a null host, one null platform
    // text, a newline), so the next call still sends the earlier Host and User-Agent.
    server_->set_addr("evil\r\nX-Injected: 1", peer_.port());  // ignored
    server_->set_addr(nullptr, 1);                             // ignored
    server_->set_plat_info("ios", nullptr, "2.0");             // one missing: ignored
    server_->set_plat_info("ios\n", "m", "2.0");               // ignored
    EXPECT_EQ(call().code, 0u);
    // An operation name with a line break is refused before anything is sent.
    server_->send_message("GetTime\r\nX-Injected: 1", soap("GetTime"), got_.reply("bad op"),
                          MSG_TYPE_CLIENT);
    // The third reply is the refused request's, answered with k_websvc_io_failed although nothing
    // was written; the third logged request comes from the call after it.
    ASSERT_TRUE(got_.wait_for(3));
    EXPECT_EQ(got_.all()[2].code, k_websvc_io_failed);
    server_->set_plat_info("android", "pad", "3.0");
    EXPECT_EQ(call().code, 0u);
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1].header_value("Host"), " 127.0.0.1");
    EXPECT_EQ(logged[1].header_value("User-Agent"), " ios model 1.0");
    EXPECT_EQ(logged[2].header_value("User-Agent"), " android pad 3.0");
    for (const auto& r : logged) EXPECT_EQ(r.bytes.find("X-Injected"), std::string::npos);
}

// A ServerImpl that never got set_plat_info sends empty platform, model and version texts, so its
// User-Agent line holds only the colon's space and the two separating spaces.
TEST_F(TransportTest, PlatformTextsNeverSetGiveTwoSpaces) {
    ServerImpl* fresh = mem_create_object<ServerImpl>();
    fresh->set_addr("127.0.0.1", peer_.port());
    fresh->send_message("GetTime", soap("GetTime"), got_.reply("fresh"), MSG_TYPE_CLIENT);
    ASSERT_TRUE(got_.wait_for(1));
    fresh->release();
    const auto logged = peer_.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].header().find("\r\nUser-Agent:   \r\n\r\n"), std::string::npos);
}

}  // namespace
