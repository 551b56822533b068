#pragma once
// A one-shot or repeating timer on the platform clock, owned by the screen
// that starts it: destroying or stopping it cancels what is pending, also
// from inside its own callback.

#include <chrono>
#include <functional>
#include <memory>

#include "app/platform/clock.h"

namespace qv::plat {

class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Restarts the timer; UI thread only.
    void start(std::chrono::milliseconds interval, bool repeats, std::function<void()> fn);
    void stop();
    bool active() const { return id_ != 0; }
    std::chrono::milliseconds interval() const { return interval_; }

private:
    void arm();

    std::chrono::milliseconds interval_{0};
    bool repeats_ = false;
    std::function<void()> fn_;
    Clock::Id id_ = 0;
    // Lets a callback that destroyed its timer return safely.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv::plat
