#pragma once
// Waiting on the UI thread of a test: the event loop keeps turning (queued
// signals, timers, deleteLater) while a condition is polled, so whatever the
// test waits for can happen on this thread too.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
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

// Clicks the button find gives (a real mouse click in its centre) once it is
// shown and enabled: for a step that needs a control the application shows
// or enables by itself when its work has answered (the live player's
// buttons once the stream runs, a form's button once its request is over).
// False when it is not so within timeout_ms.
inline bool ui_click_when_ready(const std::function<QAbstractButton*()>& find, int timeout_ms) {
    QAbstractButton* button = nullptr;
    const bool ready = ui_wait_until(
        [&] {
            button = find();
            return button != nullptr && button->isVisible() && button->isEnabled();
        },
        timeout_ms);
    if (!ready) return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();
    return true;
}

}  // namespace qv::test
