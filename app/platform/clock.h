#pragma once
// The clock every platform timer runs on. The application uses Qt's timers;
// a test swaps in a virtual clock and advances it by hand, so no test waits
// for a product's real duration.

#include <chrono>
#include <cstdint>
#include <functional>

namespace qv::plat {

class Clock {
public:
    using Id = uint64_t;
    virtual ~Clock() = default;
    // Runs fn once on the UI thread after delay; called on the UI thread.
    virtual Id schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // Forgets a scheduled call that has not run; unknown ids are ignored.
    virtual void cancel(Id id) = 0;
    virtual std::chrono::milliseconds now() const = 0;
};

// The clock in use: Qt's unless a test set another.
Clock& clock();
// nullptr restores Qt's clock. The caller keeps ownership.
void set_clock(Clock* clock);

}  // namespace qv::plat
