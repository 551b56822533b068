// A LAN search closed while the camera's answers keep reaching its result
// function: the close from the test's thread, from inside the function (on
// the search's strand), two closes at once, and a close while another
// thread sends the search again, fifty times, and never a result after the
// close returned. Every object of each search is gone afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lansearch/support/responder.h"
#include "lansearch/support/search_fixture.h"
#include "reliability/support/teardown_close.h"
#include "reliability/support/teardown_probe.h"
#include "sdk/sdk.h"

namespace {

using namespace teardown_test;

// The application's side of one search.
struct lan_user {
    int (*close)(sdk_lan_search_handle) = &sdk_lan_search_close;
    int (*stop)(sdk_lan_search_handle) = &sdk_lan_search_start;  // a resend racing the close
    std::atomic<sdk_lan_search_handle> handle{nullptr};
    close_probe probe;
    std::atomic<bool> close_inside{false};
    std::atomic<int> inside_result{1};

    // A resend racing the close went out before it, found the handle
    // empty, or found the search ended under it (the search's 1).
    static bool stop_answer_ok(int r) { return r == SDK_OK || r == SDK_ERR_NO_OBJECT || r == 1; }

    static void on_result(void* user, _LAN_DEVICE_SEARCH_RES, unsigned) {
        auto* self = static_cast<lan_user*>(user);
        auto call = self->probe.enter();
        if (self->close_inside.exchange(false)) {
            call.closes_here();
            self->probe.closing();
            self->inside_result.store(self->close(self->handle));
            self->probe.closed();
        }
    }
};

// Searches on loopback, as the interface's own LAN tests do: the phone is
// an address of this process's own, whose broadcast the camera hears.
class TeardownLanSearch : public lan_test::search_test {
protected:
    void SetUp() override {
        search_test::SetUp();
        ASSERT_EQ(sdk_init(), SDK_OK);
        lan_test::set_fake_net(phone_.c_str(), "255.0.0.0", "192.168.1.1");
    }

    std::string phone_ = lan_test::own_loopback_address();
    lan_test::scoped_fake_net fake_;
    // A resend every millisecond: answers keep coming.
    lan_test::scoped_second second_{std::chrono::milliseconds(1)};
    std::vector<std::unique_ptr<lan_user>> users_;
};

TEST_F(TeardownLanSearch, SearchClosesWhileAnswersPourIn) {
    lan_test::responder_t camera({"--only-from", phone_});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    for (int i = 0; i < k_cycles; ++i) {
        const close_way way = way_of_cycle(i);
        SCOPED_TRACE(cycle_trace(way, i));
        lan_user& u = *users_.emplace_back(std::make_unique<lan_user>());
        _LAN_DEVICE_SEARCH_PARAM p{};
        p.mode = 1;
        p.resend_seconds = 1;
        p.callback = &lan_user::on_result;
        p.user = &u;
        sdk_lan_search_handle h = nullptr;
        ASSERT_EQ(sdk_lan_search_open(&p, &h), SDK_OK);
        u.handle.store(h);
        u.close_inside = way == close_way::inside;
        ASSERT_EQ(sdk_lan_search_start(h), SDK_OK);
        ASSERT_TRUE(u.probe.wait_calls(way == close_way::inside ? 1 : 3));
        close_handle(u, way);
        // Nothing of the search is left to deliver anything.
        EXPECT_TRUE(lan_test::strands_back_to(baseline_)) << "an object of the search is alive";
        EXPECT_EQ(u.probe.late(), 0);
    }
    for (std::size_t i = 0; i < users_.size(); ++i)
        EXPECT_EQ(users_[i]->probe.late(), 0) << "cycle " << i;
}

}  // namespace
