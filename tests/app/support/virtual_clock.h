#pragma once
// A clock a test advances by hand: scheduled calls run in time order (equal
// times in scheduling order) when advance() passes them, on the test's
// thread, which is the UI thread. now() may be read on any thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "app/platform/clock.h"

namespace qv::test {

class VirtualClock final : public qv::plat::Clock {
public:
    VirtualClock() { qv::plat::set_clock(this); }
    ~VirtualClock() override { qv::plat::set_clock(nullptr); }

    Id schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        const Id id = ++next_;
        queue_.emplace(std::make_pair(now_.load() + delay, id), std::move(fn));
        return id;
    }

    void cancel(Id id) override {
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->first.second == id) {
                queue_.erase(it);
                return;
            }
    }

    std::chrono::milliseconds now() const override { return now_.load(); }

    // Runs everything due up to now + d, then leaves the clock there.
    void advance(std::chrono::milliseconds d) {
        const auto target = now_.load() + d;
        while (!queue_.empty() && queue_.begin()->first.first <= target) {
            auto it = queue_.begin();
            now_ = it->first.first;
            auto fn = std::move(it->second);
            queue_.erase(it);
            fn();
        }
        now_ = target;
    }

    size_t pending() const { return queue_.size(); }

private:
    std::atomic<std::chrono::milliseconds> now_{std::chrono::milliseconds{0}};
    Id next_ = 0;
    std::map<std::pair<std::chrono::milliseconds, Id>, std::function<void()>> queue_;
};

}  // namespace qv::test
