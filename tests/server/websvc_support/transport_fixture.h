#pragma once
// A transport talking to a fresh simulated platform, with an injected clock
// and short guards.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/cxml.h"
#include "bas/strand.h"
#include "platform.h"
#include "replies.h"
#include "server/server_impl.h"
#include "server/soap_envelope.h"

namespace websvc_test {

// Guards no passing test waits out, long enough for any loopback step on a
// loaded machine under the sanitizers; guard tests set short ones.
inline constexpr uint32_t k_test_step_ms = 5000;
inline constexpr uint32_t k_test_reply_ms = 10000;
// What a guard test waits for: the guard plus slack for the loop.
inline constexpr uint32_t k_short_guard_ms = 300;

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.started()) << peer_.error();
        strand_r::set_threads_count(2);
        server_ = mem_create_object<ServerImpl>();
        timing_.step_ms = k_test_step_ms;
        timing_.reply_ms = k_test_reply_ms;
        timing_.now_seconds = [this] { return now_.load(); };
        server_->set_timing(timing_);
        server_->set_addr("127.0.0.1", peer_.port());
        server_->set_plat_info("ios", "model", "1.0");
        server_->set_keep_time(60);
    }
    void TearDown() override {
        if (server_) server_->release();
    }

    using args_t = std::vector<std::pair<std::string, std::string>>;

    static char* soap(const char* op, MSG_TYPE_ type = MSG_TYPE_CLIENT, const args_t& args = {}) {
        CXml doc;
        BuildEnvelope(op, doc, type);
        for (const auto& [name, text] : args) soap_arg(doc, name.c_str(), text.c_str());
        return doc.encode();
    }
    void send(const char* op, const std::string& tag, MSG_TYPE_ type = MSG_TYPE_CLIENT,
              const args_t& args = {}) {
        server_->send_message(op, soap(op, type, args), got_.reply(tag), type);
    }
    // Sends op and waits for its one answer.
    reply_t call(const char* op = "GetTime", MSG_TYPE_ type = MSG_TYPE_CLIENT,
                 const args_t& args = {}) {
        const std::size_t before = got_.size();
        send(op, op, type, args);
        EXPECT_TRUE(got_.wait_for(before + 1));
        const auto all = got_.all();
        return all.size() > before ? all[before] : reply_t{};
    }
    void script(const std::string& command) {
        ASSERT_EQ(peer_.control("script " + command), "ok") << command;
    }
    void set_short_guards(uint32_t step_ms, uint32_t reply_ms) {
        timing_.step_ms = step_ms;
        timing_.reply_ms = reply_ms;
        server_->set_timing(timing_);
    }

    platform peer_;
    ServerImpl* server_ = nullptr;
    transport_timing_t timing_;
    std::atomic<uint32_t> now_{1000};
    replies got_;
};

}  // namespace websvc_test
