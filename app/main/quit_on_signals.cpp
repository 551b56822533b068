#include "app/main/quit_on_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <cerrno>
#include <csignal>

#include "app/platform/background.h"

namespace qv::app {
namespace {

// [0] is read by the UI thread, [1] written by the handler.
std::array<int, 2> g_pair{-1, -1};

void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full socket already holds a wake-up: a lost byte loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
    errno = saved;
}

// How long the UI thread sleeps between looks at the background threads.
constexpr int k_wait_slice_ms = 50;

}  // namespace

void QuitOnSignals::keepSoundLibraryFromSignals() {
    // The sound library reads its hints from the environment as well.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
}

QuitOnSignals::QuitOnSignals(std::function<void()> close, QObject* parent)
    : QObject(parent), close_(std::move(close)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair.data()) != 0) return;
    ::fcntl(g_pair[1], F_SETFL, ::fcntl(g_pair[1], F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(g_pair[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(g_pair[0], buffer, sizeof buffer);
        if (close_) close_();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
    // Back to the defaults before the socket goes: a late signal ends the
    // process as usual instead of writing into a closed descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    notifier_.reset();
    for (int& fd : g_pair) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool wait_for_background_work(std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (qv::plat::background_running() > 0) {
        if (clock.elapsed() >= limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, k_wait_slice_ms);
        if (qv::plat::background_running() > 0) ::usleep(k_wait_slice_ms * 1000);
    }
    return true;
}

}  // namespace qv::app
