#pragma once
// SIGTERM and SIGINT end the application the way closing its window does:
// the signal handler only writes a byte into a socket pair (all it may do),
// and the UI thread, woken by that socket, runs the close. The sound library
// is told not to install handlers of its own, which would swallow the
// signals.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace qv::app {

class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; close runs on the UI thread at each signal. One
    // instance per process.
    explicit QuitOnSignals(std::function<void()> close, QObject* parent = nullptr);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // Call before anything starts the sound library.
    static void keepSoundLibraryFromSignals();

private:
    std::function<void()> close_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Waits, processing the UI thread's events (background work may still post
// to it and wait), until every background thread has ended or limit has
// passed. True when none is left.
bool wait_for_background_work(std::chrono::milliseconds limit);

}  // namespace qv::app
