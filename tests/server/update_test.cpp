// The update check through its registered table against the simulated
// update server, which checks each request line, header and digest.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bas/atomic.h"
#include "bas/strand.h"
#include "bas/waiter.h"
#include "server/update_info.h"
#include "server/update_ref.h"
#include "server/update_server.h"
#include "server/update_svc.h"
#include "server/websvc_errors.h"
#include "websvc_support/platform.h"
#include "websvc_support/record_fields.h"

namespace {

using websvc_test::field;
using websvc_test::val;

// The longest time a query waits for its callback before it counts as not arrived.
constexpr int k_wait_ms = 15000;
// Guards short enough for a test that waits for one.
constexpr uint32_t k_test_step_ms = 1000;
constexpr uint32_t k_test_reply_ms = 300;

// arrived is false when the callback did not come within k_wait_ms; code and info are then
// whatever the waiter holds.
struct outcome_t {
    bool arrived = false;
    int code = 0;
    _QVUpdateInfo info;
};

class UpdateTest : public ::testing::Test {
protected:
    // The simulated server must already be running; the strand thread count is set before the
    // service instance is created.
    void SetUp() override {
        ASSERT_TRUE(server_.started()) << server_.error();
        strand_r::set_threads_count(2);
        svc_.x_new_instance();
        ASSERT_TRUE(svc_);
    }
    void TearDown() override {
        // The service is released only if still held, since one test releases it itself while a
        // query is running.
        if (svc_) svc_.release();
    }

    void query_async(bas::TAsynWaiter<void(int, _QVUpdateInfo)>& waiter, const char* host,
                     int ctype, const char* version, const char* os) {
        // The callback wraps the waiter, so the service's answer, a code plus a record, signals it
        // and stores both values.
        bas::callback<void(int, _QVUpdateInfo)> done(waiter);
        svc_.get_update_info(host, server_.port(), ctype, version, os, done);
    }
    outcome_t query(int ctype = 1, const char* version = "1.0.0", const char* os = "",
                    const char* host = "127.0.0.1") {
        bas::TAsynWaiter<void(int, _QVUpdateInfo)> waiter;
        query_async(waiter, host, ctype, version, os);
        outcome_t o;
        // The code and record are read from the waiter whether or not the wait succeeded.
        o.arrived = waiter.wait(k_wait_ms) == k_event_signalled;
        o.code = waiter.v1();
        o.info = waiter.v2();
        return o;
    }
    // The server answers "ok" when it accepts a script; the assertion prints the script when it
    // does not.
    void script(const std::string& s) { ASSERT_EQ(server_.control("script " + s), "ok") << s; }
    void short_guards() {
        update_timing_t t;
        t.step_ms = k_test_step_ms;
        t.reply_ms = k_test_reply_ms;
        // set_timing belongs to the concrete UpdateSvc_t, so the raw instance pointer is cast to
        // reach it.
        static_cast<UpdateSvc_t*>(svc_.x_self())->set_timing(t);
    }
    static bool all_zero(const _QVUpdateInfo& info) {
        // Compares every byte with a default-constructed record, so any field the decoder wrote
        // counts as non-zero.
        const _QVUpdateInfo zero;
        return std::memcmp(&info, &zero, sizeof zero) == 0;
    }

    websvc_test::update_server server_;
    updatesvc_r svc_;
};

TEST_F(UpdateTest, ANewerReleaseWithThreeFiles) {
    const outcome_t o = query(1, "1.0.0", "");
    ASSERT_TRUE(o.arrived);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(field(o.info.Name, 256), "Viewer");
    EXPECT_EQ(field(o.info.Version, 20), "2.0.0");
    EXPECT_EQ(val(o.info.Importance), 2);
    EXPECT_EQ(val(o.info.PackageType), 1);
    EXPECT_TRUE(val(o.info.ForceUpdate));
    EXPECT_EQ(field(o.info.ReleaseNotes, 256), "Faster & safer");
    ASSERT_EQ(val(o.info.FileCount), 3);
    // File entries are 512 bytes apart, each with a 256-byte name followed by a 256-byte URL, so
    // the third file's URL is at 1024 + 256.
    const auto* files = reinterpret_cast<const char*>(val(o.info.Files));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(field(files, 256), "app.bin");
    EXPECT_EQ(field(files + 512, 256), "res.pak");
    EXPECT_EQ(field(files + 1024, 256), "notes.txt");
    EXPECT_EQ(field(files + 1024 + 256, 256), "http://updates.example/notes.txt");

    // The server logs each request together with the result of its own check of line, headers and
    // digest.
    const auto logged = server_.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].check, "ok") << logged[0].bytes;
    EXPECT_EQ(logged[0].bytes,
              "GET /Update.aspx?ctype=1&version=1.0.0&hash=D7DCEDCD3A8BCC58BAAF4C9E05C8F087 "
              "HTTP/1.1\r\nHost:127.0.0.1:" +
                  std::to_string(server_.port()) +
                  "\r\nAccept:*/*\r\nConnection:Keep-Alive\r\n\r\n");
}

TEST_F(UpdateTest, TheSystemTextGoesBetweenVersionAndDigest) {
    ASSERT_EQ(query(1, "1.0.0", "ios").code, 0);
    // Values that would break the query are encoded; the digest covers the
    // raw text, which the server checks after decoding.
    ASSERT_EQ(query(1, "1.0 beta&x=1", "ios 8/iPhone").code, 0);
    const auto logged = server_.requests();
    ASSERT_EQ(logged.size(), 2u);
    for (const auto& r : logged) EXPECT_EQ(r.check, "ok") << r.bytes;
    EXPECT_EQ(logged[0].bytes.rfind("GET /Update.aspx?ctype=1&version=1.0.0&os=ios&hash="
                                    "D7DCEDCD3A8BCC58BAAF4C9E05C8F087 HTTP/1.1\r\n",
                                    0),
              0u);
    // '/' in the os text is encoded as %2F just like the space, so it cannot split the path.
    EXPECT_NE(logged[1].bytes.find("version=1.0%20beta%26x%3D1&os=ios%208%2FiPhone&hash="),
              std::string::npos);
}

TEST_F(UpdateTest, AnswersWithoutARelease) {
    // The latest version itself, and a product the server does not know.
    outcome_t o = query(1, "2.0.0");
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(all_zero(o.info));
    o = query(42, "1.0.0");
    EXPECT_EQ(o.code, -1);
    EXPECT_TRUE(all_zero(o.info));
    // A non-200 status becomes the code itself, and no body is decoded.
    script("status 404 Not Found");
    o = query();
    EXPECT_EQ(o.code, 404);
    EXPECT_TRUE(all_zero(o.info));
    script("body <UpdateInfo><Files /></UpdateInfo>");
    o = query();
    EXPECT_EQ(o.code, static_cast<int>(k_websvc_bad_reply)) << "Files without children";
    EXPECT_TRUE(all_zero(o.info));
}

TEST_F(UpdateTest, AReplyInManySmallReads) {
    // A release body of several kilobytes, sent a few bytes at a time.
    std::string notes(200, 'r');
    // Notes of 200 characters plus 20 files with 200-character URLs make a body of several
    // kilobytes.
    std::string xml =
        "<UpdateInfo><Name>Big</Name><ReleaseNotes>" + notes + "</ReleaseNotes><Files>";
    for (int i = 0; i < 20; ++i)
        xml += "<File Name=\"f" + std::to_string(i) + "\">" + std::string(200, 'u') + "</File>";
    xml += "</Files></UpdateInfo>";
    ASSERT_EQ(server_.control("release 3 9.9 " + xml), "ok");
    script("split 700 1");
    const outcome_t o = query(3, "1.0");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(field(o.info.Name, 256), "Big");
    EXPECT_EQ(val(o.info.FileCount), 20);
    // The last of the 20 files starts at 19 * 512 in the file array.
    EXPECT_EQ(field(reinterpret_cast<const char*>(val(o.info.Files)) + 19 * 512, 256), "f19");
}

TEST_F(UpdateTest, QueriesOneAfterAnother) {
    // The versions alternate 1.0.0, 2.0.0, 1.0.0 on the same object, so each query must start
    // clean after the previous one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(query(1, i % 2 ? "2.0.0" : "1.0.0").code, 0);
    const auto logged = server_.requests();
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& r : logged) {
        EXPECT_EQ(r.check, "ok");
        // One request line each.
        EXPECT_EQ(r.bytes.find("GET ", 1), std::string::npos);
    }
    // Null texts keep the previous query's.
    EXPECT_EQ(query(1, nullptr, nullptr, nullptr).code, 0);
    EXPECT_EQ(
        server_.requests().back().bytes.rfind("GET /Update.aspx?ctype=1&version=1.0.0&hash=", 0),
        0u);
}

TEST_F(UpdateTest, ConnectionFailuresAndGuards) {
    // Short guards let the silence case below time out quickly instead of waiting for the default
    // timing.
    short_guards();
    script("close");
    EXPECT_EQ(query().code, static_cast<int>(k_websvc_io_failed));
    script("nolength");
    EXPECT_EQ(query().code, static_cast<int>(k_websvc_io_failed)) << "closed before the length";
    script("raw HTTP/1.1 200 OK\\r\\nContent-Length: 100\\r\\n\\r\\nshort");
    EXPECT_EQ(query().code, static_cast<int>(k_websvc_io_failed)) << "closed early";
    script("silence");
    EXPECT_EQ(query().code, static_cast<int>(k_websvc_timed_out));
    // A host that would add header lines is never connected to.
    const std::size_t sent = server_.requests().size();
    // A host containing CR LF is rejected before any connection, so the server's request count
    // must not change.
    EXPECT_EQ(query(1, "1.0.0", "", "127.0.0.1\r\nX: 1").code,
              static_cast<int>(k_websvc_io_failed));
    EXPECT_EQ(server_.requests().size(), sent);
    // The object works on afterwards.
    EXPECT_EQ(query().code, 0);
}

TEST_F(UpdateTest, ANewQueryEndsTheRunningOne) {
    script("silence");
    bas::TAsynWaiter<void(int, _QVUpdateInfo)> first;
    query_async(first, "127.0.0.1", 1, "1.0.0", "");
    // Wait until the server holds the first request.
    for (int i = 0; i < 500 && server_.requests().empty(); ++i) sleep_ms(10);
    const outcome_t second = query();
    ASSERT_EQ(first.wait(k_wait_ms), k_event_signalled);
    // The first query is ended with k_websvc_io_failed rather than a timeout, and the second still
    // gets the full three-file release.
    EXPECT_EQ(first.v1(), static_cast<int>(k_websvc_io_failed));
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(val(second.info.FileCount), 3);
}

TEST_F(UpdateTest, ReleasingTheObjectAnswersARunningQuery) {
    script("silence");
    bas::TAsynWaiter<void(int, _QVUpdateInfo)> waiter;
    query_async(waiter, "127.0.0.1", 1, "1.0.0", "");
    for (int i = 0; i < 500 && server_.requests().empty(); ++i) sleep_ms(10);
    // Releasing the service while a query is held still runs that query's callback, which reports
    // k_websvc_io_failed.
    svc_.release();
    ASSERT_EQ(waiter.wait(k_wait_ms), k_event_signalled);
    EXPECT_EQ(waiter.v1(), static_cast<int>(k_websvc_io_failed));
}

TEST_F(UpdateTest, ANulInTheBodyStaysInside) {
    // The escaped \0 puts a NUL byte into the body; decoding stops there, so the Message after it
    // never reaches the record.
    script("body <UpdateInfo><Name>x</Name></UpdateInfo>\\0<Message>hidden</Message>");
    const outcome_t o = query();
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(field(o.info.Name, 256), "x");
    EXPECT_EQ(field(o.info.Message, 256), "");
}

}  // namespace
