#pragma once
// Remote notifications on the desktop: alarm payloads arrive as one JSON
// object per connection on a Unix-domain socket in the user's runtime folder.
// The socket is the user's alone (mode 0600 in a 0700 folder), and a
// connection from another user is refused by its credentials as well. A test
// (or a local bridge) injects payloads directly.
//
// Everything runs on the UI thread: the listening socket is watched by a
// notifier and accepted here, each peer is a QLocalSocket with a payload
// reader and an idle time-out on the platform clock. A peer is closed when
// its payload is complete, malformed, too large or too slow; peers beyond
// k_max_peers are closed as they come. At the descriptor limit a pending
// peer is accepted on a reserved descriptor and closed, so the server keeps
// listening and does not spin.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <memory>

#include "app/platform/clock.h"
#include "app/platform/remote_notification_payload.h"

class QLocalSocket;
class QSocketNotifier;

namespace qv::plat {

class RemoteNotifications : public QObject {
    Q_OBJECT
public:
    // A payload larger than this is dropped: alarm payloads are small.
    static constexpr qint64 k_max_payload = RemoteNotificationPayload::k_max_payload;
    // How long listen() waits to learn whether another instance answers.
    static constexpr int k_probe_ms = 1000;
    // A bridge writes its payload as soon as it connects; a peer silent this
    // long holds a descriptor for nothing.
    static constexpr std::chrono::seconds k_idle_timeout{10};
    // Peers served at once: alarms come one by one, so more at a time is
    // someone holding connections open.
    static constexpr int k_max_peers = 16;
    // How long the notice that notifications are off stays on the window.
    static constexpr std::chrono::seconds k_off_notice{8};

    explicit RemoteNotifications(QObject* parent = nullptr);
    ~RemoteNotifications() override;

    // Listens at path (default: <runtime folder>/qvclient-notify.sock);
    // false when another running instance already listens there or the
    // socket cannot be made (off_reason() says which).
    bool listen(const QString& path = QString());
    // listen(), and when it fails says on standard error, and on the main
    // window once the event loop runs, that alarm notifications are off.
    bool listen_or_say_off(const QString& path = QString());
    bool listening() const { return listen_fd_ >= 0; }
    QString path() const { return path_; }
    // Why the last listen() failed, in the user's words; empty after success.
    QString off_reason() const { return off_reason_; }
    // Peers connected now.
    int peers() const { return peers_; }
    // Delivers a payload as if it had arrived.
    void inject(const QVariantMap& payload);

signals:
    void received(const QVariantMap& payload);

private:
    bool fail(const QString& reason);
    void close_listener();
    void accept_pending();
    void serve(int fd);

    QString path_;
    QString off_reason_;
    int listen_fd_ = -1;   // owned
    int reserve_fd_ = -1;  // owned; given up for one accept at the descriptor limit
    std::unique_ptr<QSocketNotifier> notifier_;
    int peers_ = 0;
};

}  // namespace qv::plat
