/*
 * Treats the application object's thread as the UI thread. post and post_and_wait queue functors
 * on that object, and post_after queues the scheduling itself, so the clock is only called on the
 * UI thread. Without an application instance every call runs inline on the caller and no thread
 * check fails.
 */
#include "app/platform/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "app/platform/clock.h"

namespace qv::plat {

bool is_ui_thread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void post(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        // No event loop to queue on (a plain unit test): run where we are.
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void post_and_wait(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    // On the UI thread a blocking queued call would wait for its own event loop forever, so fn
    // runs inline there instead.
    if (app == nullptr || is_ui_thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::BlockingQueuedConnection);
}

void post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    post([delay, fn = std::move(fn)]() mutable { clock().schedule(delay, std::move(fn)); });
}

void assert_ui_thread(const char* what) {
    if (QCoreApplication::instance() == nullptr || is_ui_thread()) return;
    std::fprintf(stderr, "ui_thread: %s off the UI thread\n", what);
#ifndef NDEBUG
    std::abort();
#endif
}

}  // namespace qv::plat
