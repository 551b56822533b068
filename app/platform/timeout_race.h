#pragma once
// A background request raced by a one-shot time-out: whichever of the two
// claims the race first finishes the operation, the other does nothing.
//
//   UI thread:   race = TimeoutRace::start(60 s, on_timeout)   run_in_background(request)
//   time-out:    claim() won -> on_timeout()
//   request:     if (race->claim()) post(finish)               (else: too late, drop)
//
// A request made of steps with limits of their own (a lost session signed
// in again between two tries) holds the time-out or arms it anew, from its
// own thread, as each step begins:
//
//   request:     try 1 -> hold() -> ask -> rearm(sign-in) -> sign in -> rearm(limit) -> try 2
//                -> claim()
//
// Any thread may call claim(), hold() and rearm(); the timer itself is armed
// and cancelled on the UI thread. Each hold() and rearm() makes every timer
// armed before it void at once, so a timer already due does nothing.
//
// What the wait holds up while it runs (a busy cover's hold) is given to
// keep_until_claimed() and let go by the claim that ends the race, the
// answer's or the time-out's alike.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

    // Keeps kept until the race is claimed, then lets it go (at once when it
    // is claimed already). Any thread.
    void keep_until_claimed(std::shared_ptr<void> kept);

    // No time-out runs until the next rearm(). False when the time-out has
    // won already.
    bool hold();
    // The time-out starts again from now with that limit, in place of the
    // one running (or held). False when the time-out has won already.
    bool rearm(std::chrono::milliseconds limit);

private:
    explicit TimeoutRace(std::function<void()> on_timeout) : on_timeout_(std::move(on_timeout)) {}
    // UI thread: a timer of that generation.
    void arm(std::chrono::milliseconds limit, uint64_t generation);
    // Cancels the armed timer, if any, on the UI thread.
    void disarm();

    const std::function<void()> on_timeout_;
    std::atomic<bool> claimed_{false};
    // The only timer that may still fire is the one armed for this value.
    std::atomic<uint64_t> generation_{0};
    std::atomic<Clock::Id> timer_{0};
    std::mutex kept_mutex_;
    std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace qv::plat
