#include "app/platform/remote_notifications.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/platform/app_paths.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

namespace {

// Connections the kernel holds for us before we accept them.
constexpr int k_backlog = 16;
// When even the reserved descriptor is gone, accepting pauses this long
// instead of spinning on a listening socket that stays readable.
constexpr std::chrono::milliseconds k_accept_pause{200};

int open_reserve() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool peer_is_us(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

QString errno_text() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One connected peer: its socket, its payload so far and its idle time-out.
struct Peer {
    QPointer<QLocalSocket> socket;
    RemoteNotificationPayload payload;
    Clock::Id idle = 0;
    bool ended = false;
};

}  // namespace

RemoteNotifications::RemoteNotifications(QObject* parent) : QObject(parent) {}

RemoteNotifications::~RemoteNotifications() {
    close_listener();
}

bool RemoteNotifications::fail(const QString& reason) {
    close_listener();
    off_reason_ = reason;
    return false;
}

void RemoteNotifications::close_listener() {
    notifier_.reset();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (reserve_fd_ >= 0) ::close(reserve_fd_);
    listen_fd_ = reserve_fd_ = -1;
}

bool RemoteNotifications::listen(const QString& path) {
    close_listener();
    off_reason_.clear();
    if (path.isEmpty()) {
        const QString dir = runtime_dir();
        if (dir.isEmpty())
            return fail(QStringLiteral("there is no private runtime folder for its socket"));
        path_ = dir + "/qvclient-notify.sock";
    } else {
        path_ = path;
    }
    // A socket someone still answers on belongs to a running instance: it
    // keeps it. Only a stale one is removed, and nothing that is not a socket.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(k_probe_ms))
        return fail(QStringLiteral("another qvclient receives them"));
    const QByteArray file = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail(QStringLiteral("%1 is not a socket").arg(path_));
        ::unlink(file.constData());
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (file.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return fail(QStringLiteral("the socket path %1 is too long").arg(path_));
    std::memcpy(address.sun_path, file.constData(), static_cast<std::size_t>(file.size()));
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return fail(errno_text());
    // 0600 before listen(): nobody can connect until the mode is set.
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(file.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listen_fd_, k_backlog) != 0)
        return fail(QStringLiteral("%1: %2").arg(path_, errno_text()));
    reserve_fd_ = open_reserve();
    notifier_ = std::make_unique<QSocketNotifier>(listen_fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { accept_pending(); });
    return true;
}

bool RemoteNotifications::listen_or_say_off(const QString& path) {
    if (listen(path)) return true;
    const QString notice = QStringLiteral("Alarm notifications are off: %1.").arg(off_reason_);
    std::cerr << qPrintable(notice) << std::endl;
    post([notice] { show_toast(notice, nullptr, k_off_notice); });
    return false;
}

void RemoteNotifications::inject(const QVariantMap& payload) {
    emit received(payload);
}

void RemoteNotifications::accept_pending() {
    while (listen_fd_ >= 0) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EMFILE && errno != ENFILE) return;  // nothing pending (or it went)
        // Out of descriptors: the reserved one lets this peer be accepted and
        // closed, so it is not left pending with the socket readable forever.
        if (reserve_fd_ >= 0) ::close(reserve_fd_);
        const int dropped = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (dropped >= 0) ::close(dropped);
        reserve_fd_ = open_reserve();
        if (dropped < 0) {
            notifier_->setEnabled(false);
            QPointer<RemoteNotifications> self(this);
            post_after(k_accept_pause, [self] {
                if (self && self->notifier_) self->notifier_->setEnabled(true);
            });
            return;
        }
    }
}

void RemoteNotifications::serve(int fd) {
    // Only this user's processes may speak, and only so many at once.
    if (peers_ >= k_max_peers || !peer_is_us(fd)) {
        ::close(fd);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    ++peers_;
    auto peer = std::make_shared<Peer>();
    peer->socket = socket;
    QPointer<RemoteNotifications> self(this);
    auto end = [self, peer] {
        if (peer->ended || !self) return;
        peer->ended = true;
        --self->peers_;
        if (peer->idle != 0) clock().cancel(peer->idle);
        if (!peer->socket) return;
        peer->socket->disconnect(self);
        peer->socket->abort();
        peer->socket->deleteLater();
    };
    peer->idle = clock().schedule(k_idle_timeout, [end, peer] {
        peer->idle = 0;
        end();
    });
    connect(socket, &QLocalSocket::disconnected, this, end);
    connect(socket, &QLocalSocket::readyRead, this, [this, peer, end] {
        if (!peer->socket) return;
        const auto state = peer->payload.feed(peer->socket->readAll());
        if (state == RemoteNotificationPayload::State::More) return;
        const QVariantMap payload = peer->payload.payload();
        end();  // complete or malformed: either way this peer is done
        if (state == RemoteNotificationPayload::State::Complete) emit received(payload);
    });
}

}  // namespace qv::plat
