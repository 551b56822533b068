/*
 * Lends every platform timer one clock: Qt's, which runs each scheduled call once through its own
 * single-shot QTimer parented to the application and keyed by an increasing id so cancel() can
 * find it, or whatever clock a test set through the shared pointer, which clock() prefers whenever
 * it is non-null.
 */
#include "app/platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <map>

namespace qv::plat {
namespace {

class QtClock final : public Clock {
public:
    QtClock() { elapsed_.start(); }

    Id schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        const Id id = ++next_;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // The entry is erased and the timer's deletion queued before fn runs, so a cancel of this
        // id from inside fn finds nothing, and fn may schedule again.
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            timers_.erase(id);
            timer->deleteLater();
            fn();
        });
        timers_[id] = timer;
        timer->start(static_cast<int>(delay.count()));
        return id;
    }

    void cancel(Id id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // The QPointer is null once the timer was deleted with the application, so only a live
        // timer is stopped.
        if (it->second) {
            it->second->stop();
            it->second->deleteLater();
        }
        timers_.erase(it);
    }

    std::chrono::milliseconds now() const override {
        return std::chrono::milliseconds(elapsed_.elapsed());
    }

private:
    QElapsedTimer elapsed_;
    Id next_ = 0;
    std::map<Id, QPointer<QTimer>> timers_;
};

std::atomic<Clock*> current{nullptr};

}  // namespace

Clock& clock() {
    // Never destroyed: static objects that own a timer stop it from their
    // destructors at exit, possibly after a static clock would have gone.
    static QtClock* const qt_clock = new QtClock;
    Clock* c = current.load();
    return c != nullptr ? *c : *qt_clock;
}

void set_clock(Clock* c) {
    current.store(c);
}

}  // namespace qv::plat
