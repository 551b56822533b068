#include "app/platform/ui_wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QPointer>
#include <cstdint>

#include "app/platform/ui_thread.h"

namespace qv::plat {

UiWakeup::UiWakeup(std::function<void()> on_ring, QObject* parent)
    : QObject(parent), on_ring_(std::move(on_ring)) {
    counter_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (counter_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(counter_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UiWakeup::answer);
}

UiWakeup::~UiWakeup() {
    // The notifier stops watching before the descriptor goes.
    notifier_.reset();
    if (counter_ >= 0) ::close(counter_);
}

void UiWakeup::ring() {
    if (counter_ < 0) {
        QPointer<UiWakeup> self = this;
        post([self] {
            if (self) self->answer();
        });
        return;
    }
    const uint64_t one = 1;
    // Fails only when the counter is about to overflow, which a waiting
    // answer empties: a lost ring loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(counter_, &one, sizeof one);
}

void UiWakeup::answer() {
    if (counter_ >= 0) {
        uint64_t rings = 0;
        // Empties the counter: rings from here on wake the loop again.
        [[maybe_unused]] const ssize_t n = ::read(counter_, &rings, sizeof rings);
    }
    if (on_ring_) on_ring_();
}

}  // namespace qv::plat
