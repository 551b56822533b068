#pragma once
// A background request raced by a one-shot time-out: whichever of the two
// claims the race first finishes the operation, the other does nothing.
//
//   UI thread:   race = TimeoutRace::start(60 s, on_timeout)   run_in_background(request)
//   time-out:    claim() won -> on_timeout()
//   request:     if (race->claim()) post(finish)               (else: too late, drop)

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "app/platform/clock.h"

namespace qv::plat {

class TimeoutRace : public std::enable_shared_from_this<TimeoutRace> {
public:
    // Arms the time-out on the platform clock; call on the UI thread.
    // on_timeout runs on the UI thread when the time-out wins.
    static std::shared_ptr<TimeoutRace> start(std::chrono::milliseconds limit,
                                              std::function<void()> on_timeout);

    // True for exactly one caller, from any thread. The completion calls it
    // before it finishes; a winning completion also disarms the time-out.
    bool claim();
    bool claimed() const { return claimed_.load(); }

private:
    TimeoutRace() = default;

    std::atomic<bool> claimed_{false};
    std::atomic<Clock::Id> timer_{0};
};

}  // namespace qv::plat
