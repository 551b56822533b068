#pragma once
// Waiting on the UI thread of a test: the event loop keeps turning (queued
// signals, timers, deleteLater) while a condition is polled, so whatever the
// test waits for can happen on this thread too.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <functional>

namespace qv::test {

// Processes events until pred holds (true) or timeout_ms passed (false).
inline bool ui_wait_until(const std::function<bool()>& pred, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside an event loop, deleteLater() waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace qv::test
