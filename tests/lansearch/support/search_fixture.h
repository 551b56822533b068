#pragma once
// What the LAN search tests share: a stand-in for the phone's network, a
// shortened resend second, the collection of results, and running checks on
// a search's strand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/callback.h"
#include "bas/callback_m.h"
#include "bas/strand_ref.h"
#include "bas/support/strand_count.h"
#include "bas/support/wait.h"
#include "utility/device_search.h"
#include "utility/device_search_object.h"
#include "utility/lan_net_info.h"
#include "utility/lan_search_wire.h"

namespace lan_test {

// The phone's network the stand-in provider reports; ok false: none.
struct fake_net_t {
    bool ok = true;
    _LOCAL_NET_INFO net{};
};

inline fake_net_t& fake_net() {
    static fake_net_t value;
    return value;
}

inline bool fake_net_provider(_LOCAL_NET_INFO* out) {
    if (!fake_net().ok) return false;
    *out = fake_net().net;
    return true;
}

inline void set_fake_net(const char* ip, const char* mask, const char* gateway) {
    fake_net_t& f = fake_net();
    f.ok = true;
    f.net = _LOCAL_NET_INFO{};
    std::snprintf(f.net.ip, sizeof f.net.ip, "%s", ip);
    std::snprintf(f.net.mask, sizeof f.net.mask, "%s", mask);
    std::snprintf(f.net.gateway, sizeof f.net.gateway, "%s", gateway);
}

// Installs the stand-in provider for one test.
class scoped_fake_net {
public:
    scoped_fake_net() : previous_(lan_net_info_set_provider(&fake_net_provider)) {}
    ~scoped_fake_net() { lan_net_info_set_provider(previous_); }

private:
    lan_net_info_fn previous_;
};

// A resend second of length ms for one test.
class scoped_second {
public:
    explicit scoped_second(std::chrono::milliseconds ms)
        : previous_(lan_search_set_second_length(ms)) {}
    ~scoped_second() { lan_search_set_second_length(previous_); }

private:
    std::chrono::milliseconds previous_;
};

// A loopback address of this process's own, so that tests running at the
// same time on the host's loopback bind different addresses to port 21000
// and the responder can tell their searches apart.
inline std::string own_loopback_address() {
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127.100." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 1);
}

inline std::string text_of(const char* field, std::size_t width) {
    return std::string(field, strnlen(field, width));
}
#define LAN_TEXT(rec, f) lan_test::text_of((rec).f, sizeof((rec).f))
// A number of a packed record, by value: a reference to it may be
// misaligned.
inline int64_t num(int64_t value) {
    return value;
}

// Results as the caller's callback receives them.
class result_log {
public:
    struct item_t {
        _DEVICE_SEARCH_RES_INL rec;
        int error;
    };

    bas::callback<void(_DEVICE_SEARCH_RES_INL, int)>& callback() { return callback_; }

    std::size_t size() {
        std::lock_guard<std::mutex> g(m_);
        return items_.size();
    }
    item_t at(std::size_t i) {
        std::lock_guard<std::mutex> g(m_);
        return items_.at(i);
    }
    bool wait_for(std::size_t n) {
        return test_support::wait_until([&] { return size() >= n; });
    }
    // True when the count stays at most n for the whole of limit.
    bool stays_at_most(std::size_t n, std::chrono::milliseconds limit) {
        return !test_support::wait_until([&] { return size() > n; }, limit);
    }

private:
    void add(_DEVICE_SEARCH_RES_INL rec, int error) {
        std::lock_guard<std::mutex> g(m_);
        items_.push_back({rec, error});
    }

    std::mutex m_;
    std::vector<item_t> items_;
    bas::callback<void(_DEVICE_SEARCH_RES_INL, int)> callback_{
        [this](_DEVICE_SEARCH_RES_INL rec, int error) { add(rec, error); }};
};

inline _DEVICE_SEARCH_PARAM_INL search_param(uint32_t mode, uint32_t resend_seconds,
                                             callback_m* result) {
    _DEVICE_SEARCH_PARAM_INL p{};
    p.mode = mode;
    p.resend_seconds = resend_seconds;
    p.result_callback = result;
    return p;
}

inline device_search_t* object_of(const device_search_r& r) {
    return static_cast<device_search_t*>(r.x_self());
}

// Runs fn on strand and waits until it has run.
template <class F>
bool run_on_strand(strand_r strand, F fn) {
    test_support::latch done(1);
    bas::callback<void()> task([&fn, &done] {
        fn();
        done.count_down();
    });
    strand.post(task);
    return done.wait();
}

// Every strand made since start is gone: the search's objects are deleted.
using test_support::strands_back_to;

// Each test starts from the strands alive before it and must end with every
// object of its searches gone.
class search_test : public ::testing::Test {
protected:
    void SetUp() override {
        strand_r::set_threads_count(2);
        baseline_ = asio_svc_get()->strand_count();
    }

    // The strand of r's inner object, held; empty when not initialised.
    static strand_r hold_strand(const device_search_r& r) {
        device_search_impl* impl = object_of(r)->impl();
        if (!impl) return strand_r();
        strand_r s = impl->get_strand();
        s.retain();
        return s;
    }

    // Ends r (uninit when asked, then release) and waits until every
    // object it made is deleted. The result callback's block keeps the
    // search's strand; it is dropped once the strand has run everything
    // the search queued, so nothing reads it any more.
    void end_search(device_search_r& r, result_log& log, bool call_uninit = true) {
        strand_r s = hold_strand(r);
        if (call_uninit) r.uninit();
        r.release();
        if (s) {
            EXPECT_TRUE(run_on_strand(s, [] {}));
            EXPECT_TRUE(run_on_strand(s, [] {}));
            s.release();
        }
        callback_m_clear_strand(log.callback());
        EXPECT_TRUE(strands_back_to(baseline_)) << "an object of the search is still alive";
    }

    int64_t baseline_ = 0;
};

}  // namespace lan_test
