#include "app/platform/timer.h"

#include "app/platform/ui_thread.h"

namespace qv::plat {

void Timer::start(std::chrono::milliseconds interval, bool repeats, std::function<void()> fn) {
    assert_ui_thread("Timer::start");
    stop();
    interval_ = interval;
    repeats_ = repeats;
    fn_ = std::move(fn);
    arm();
}

void Timer::stop() {
    if (id_ != 0) clock().cancel(id_);
    id_ = 0;
}

void Timer::arm() {
    std::weak_ptr<bool> alive = alive_;
    id_ = clock().schedule(interval_, [this, alive] {
        if (alive.expired()) return;
        id_ = 0;
        if (repeats_) arm();
        // The callback may stop, restart or destroy this timer; keep a copy.
        auto fn = fn_;
        fn();
    });
}

}  // namespace qv::plat
