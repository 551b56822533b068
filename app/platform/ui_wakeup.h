#pragma once
// Asks the UI thread to run a function, from any thread, without
// allocating: a ring adds to an event counter that the UI thread's event
// loop watches, and rings that come before the UI thread has answered are
// answered once. A thread handing the UI thread a picture per frame rings
// once per frame; a posted call would cost it a few small allocations each
// time.
//
// Threads: made, answered and destroyed on the UI thread; ring() from any
// thread while the object lives. No lock: the counter is the kernel's.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace qv::plat {

class UiWakeup : public QObject {
public:
    explicit UiWakeup(std::function<void()> on_ring, QObject* parent = nullptr);
    ~UiWakeup() override;
    UiWakeup(const UiWakeup&) = delete;
    UiWakeup& operator=(const UiWakeup&) = delete;

    // Any thread. Without a counter (no descriptor was to be had) the
    // function is posted instead.
    void ring();

private:
    void answer();

    const std::function<void()> on_ring_;
    int counter_ = -1;  // an eventfd, closed with the object
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qv::plat
