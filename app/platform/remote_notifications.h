#pragma once
// Remote notifications on the desktop: alarm payloads arrive as one JSON
// object per connection on a Unix-domain socket in the user's runtime folder.
// The socket is the user's alone (mode 0600), and a connection from another
// user is refused by its credentials as well. A test (or a local bridge)
// injects payloads directly.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace qv::plat {

class RemoteNotifications : public QObject {
    Q_OBJECT
public:
    // A payload larger than this is dropped: alarm payloads are small.
    static constexpr qint64 k_max_payload = 64 * 1024;
    // How long listen() waits to learn whether another instance answers.
    static constexpr int k_probe_ms = 1000;

    explicit RemoteNotifications(QObject* parent = nullptr);
    // Listens at path (default: <runtime folder>/qvclient-notify.sock);
    // false when another running instance already listens there.
    bool listen(const QString& path = QString());
    QString path() const { return path_; }
    // Delivers a payload as if it had arrived.
    void inject(const QVariantMap& payload);

signals:
    void received(const QVariantMap& payload);

private:
    void accept();

    QLocalServer server_;
    QString path_;
};

}  // namespace qv::plat
