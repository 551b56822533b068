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
    return true;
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
