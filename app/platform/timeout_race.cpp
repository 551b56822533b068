#include "app/platform/timeout_race.h"

#include "app/platform/ui_thread.h"

namespace qv::plat {

std::shared_ptr<TimeoutRace> TimeoutRace::start(std::chrono::milliseconds limit,
                                                std::function<void()> on_timeout) {
    assert_ui_thread("TimeoutRace::start");
    std::shared_ptr<TimeoutRace> race(new TimeoutRace);
    std::weak_ptr<TimeoutRace> weak = race;
    race->timer_ = clock().schedule(limit, [weak, on_timeout = std::move(on_timeout)] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_ = 0;
        if (self->claim()) on_timeout();
    });
    return race;
}

bool TimeoutRace::claim() {
    bool expected = false;
    if (!claimed_.compare_exchange_strong(expected, true)) return false;
    const Clock::Id id = timer_.exchange(0);
    if (id != 0) post([id] { clock().cancel(id); });
    return true;
}

}  // namespace qv::plat
