#pragma once
// Watches the live frames of every camera: a camera whose count has not
// moved for the stall limit has stopped flowing, which ends the soak run.

#include <array>
#include <chrono>

#include "reliability/support/soak_load.h"

namespace soak {

// Far longer than any pause a loaded machine puts between two frames that
// are sent 25 times a second.
inline constexpr std::chrono::seconds k_stall_limit{30};

class stall_watch_t {
public:
    using clock = std::chrono::steady_clock;

    explicit stall_watch_t(const load_t& load) : load_(load) {
        const clock::time_point now = clock::now();
        for (int i = 0; i < k_cameras; ++i) {
            seen_[i] = load_.frames(i);
            moved_[i] = now;
        }
    }

    // The first camera whose frames stopped, or -1.
    int check() {
        const clock::time_point now = clock::now();
        for (int i = 0; i < k_cameras; ++i) {
            const long n = load_.frames(i);
            if (n != seen_[i]) {
                seen_[i] = n;
                moved_[i] = now;
            } else if (now - moved_[i] > k_stall_limit) {
                return i;
            }
        }
        return -1;
    }

private:
    const load_t& load_;
    std::array<long, k_cameras> seen_{};
    std::array<clock::time_point, k_cameras> moved_{};
};

}  // namespace soak
