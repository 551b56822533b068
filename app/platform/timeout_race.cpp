#include "app/platform/timeout_race.h"

#include "app/platform/ui_thread.h"

namespace qv::plat {

std::shared_ptr<TimeoutRace> TimeoutRace::start(std::chrono::milliseconds limit,
                                                std::function<void()> on_timeout) {
    assert_ui_thread("TimeoutRace::start");
    std::shared_ptr<TimeoutRace> race(new TimeoutRace(std::move(on_timeout)));
    race->arm(limit, ++race->generation_);
    return race;
}

void TimeoutRace::arm(std::chrono::milliseconds limit, uint64_t generation) {
    std::weak_ptr<TimeoutRace> weak = weak_from_this();
    const Clock::Id id = clock().schedule(limit, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->generation_.load() != generation) return;
        if (self->claim()) self->on_timeout_();
    });
    const Clock::Id replaced = timer_.exchange(id);
    if (replaced != 0) clock().cancel(replaced);
}

void TimeoutRace::disarm() {
    const Clock::Id id = timer_.exchange(0);
    if (id != 0) post([id] { clock().cancel(id); });
}

bool TimeoutRace::claim() {
    bool expected = false;
    if (!claimed_.compare_exchange_strong(expected, true)) return false;
    disarm();
    std::vector<std::shared_ptr<void>> done;
    {
        std::lock_guard lock(kept_mutex_);
        done.swap(kept_);
    }
    // Let go outside the lock: what is kept may do work when it goes.
    done.clear();
    return true;
}

void TimeoutRace::keep_until_claimed(std::shared_ptr<void> kept) {
    {
        std::lock_guard lock(kept_mutex_);
        // A claim that set the flag before this lock drains nothing kept
        // after it: checked here, under the same lock it drains under.
        if (!claimed_.load()) {
            kept_.push_back(std::move(kept));
            return;
        }
    }
    kept.reset();
}

bool TimeoutRace::hold() {
    ++generation_;
    disarm();
    return !claimed_.load();
}

bool TimeoutRace::rearm(std::chrono::milliseconds limit) {
    const uint64_t generation = ++generation_;
    std::weak_ptr<TimeoutRace> weak = weak_from_this();
    post([weak, limit, generation] {
        auto self = weak.lock();
        // Claimed, held or armed anew meanwhile: not this arming's to do.
        if (!self || self->claimed_.load() || self->generation_.load() != generation) return;
        self->arm(limit, generation);
    });
    return !claimed_.load();
}

}  // namespace qv::plat
