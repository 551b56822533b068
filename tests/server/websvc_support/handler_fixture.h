#pragma once
// A web-service operation layer without a network, whose reply handlers are
// fed reply texts directly.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "bas/callback.h"
#include "bas/waiter.h"
#include "reply_texts.h"
#include "server/service_impl.h"
#include "server/websvc_errors.h"

namespace websvc_test {

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override { s_ = mem_create_object<ServiceImpl>(); }
    void TearDown() override { s_->release(); }

    // The values of the one answer that handler gives, before it returns.
    template <class... A>
    std::tuple<A...> answer_of(const std::function<void(callback_m*)>& handler) {
        std::tuple<A...> values{};
        int calls = 0;
        bas::callback<void(A...)> done([&](A... a) {
            values = std::tuple<A...>(a...);
            ++calls;
        });
        handler(done);
        EXPECT_EQ(calls, 1);
        return values;
    }

    // Sets the description text through a Code reply.
    void set_describe(const std::string& text) {
        answer_of<int>([&](callback_m* d) {
            s_->OnCodeResult(0, reply("X", el("Code", "0") + el("Description", text)).c_str(), d);
        });
        ASSERT_EQ(std::string(s_->Describe_()), text);
    }
    std::string describe() const { return s_->Describe_(); }

    ServiceImpl* s_ = nullptr;
};

}  // namespace websvc_test
