#include "app/platform/remote_notifications.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include "app/platform/app_paths.h"

namespace qv::plat {

RemoteNotifications::RemoteNotifications(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool RemoteNotifications::listen(const QString& path) {
    path_ = path.isEmpty() ? runtime_dir() + "/qvclient-notify.sock" : path;
    // A socket someone still answers on belongs to a running instance: it
    // keeps it. Only a stale one is removed.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(k_probe_ms)) return false;
    QLocalServer::removeServer(path_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);  // 0600
    if (!server_.listen(path_)) return false;
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void RemoteNotifications::inject(const QVariantMap& payload) {
    emit received(payload);
}

void RemoteNotifications::accept() {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // Only this user's processes may speak.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                         &len) != 0 ||
            cred.uid != ::getuid()) {
            s->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QLocalSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            if (buffer->size() > k_max_payload) {
                s->abort();
                return;
            }
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(*buffer, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) return;  // more to come
            emit received(doc.object().toVariantMap());
            s->disconnectFromServer();
        });
    }
}

}  // namespace qv::plat
