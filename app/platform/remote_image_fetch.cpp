/*
 * Fetches one picture over a raw HTTP/1.1 connection, driven by socket signals on the UI thread.
 * connect_to opens a plain or TLS socket, queues the GET that request_for builds, and routes
 * readyRead, disconnect and errors to the handlers. Each piece read goes to a RemoteImageReply,
 * and finish_reply turns the reply's end state into an answer, or into a fresh connect_to on the
 * resolved address when a redirect is allowed. answer empties done_ before calling it, so the
 * callback runs at most once, and the object then deletes itself later. Every socket is aborted
 * and deleted through drop_socket.
 */
#include "app/platform/remote_image_fetch.h"

#include <QSslSocket>
#include <QTcpSocket>

#include "app/platform/remote_image.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

namespace {

// Any scheme other than https, including http, counts as plain.
bool is_https(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int standard_port(const QUrl& url) {
    return is_https(url) ? 443 : 80;
}

// An explicit port wins; without one, https uses 443 and anything else uses 80.
int port_of(const QUrl& url) {
    return url.port(standard_port(url));
}

QByteArray request_for(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1) host += ':' + QByteArray::number(url.port());
    // Connection: close makes the peer end the body (and the connection)
    // with the reply; no Accept-Encoding, so the body is the picture itself.
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: image/*\r\nConnection: close\r\n\r\n";
}

}  // namespace

bool remote_image_redirect_allowed(const QUrl& first, const QUrl& current, const QUrl& to) {
    if (!remote_image_address_ok(to.toString())) return false;
    if (is_https(current) && !is_https(to)) return false;
    if (to.host().compare(first.host(), Qt::CaseInsensitive) != 0) return false;
    const bool same_port = port_of(to) == port_of(first);
    const bool standard_both =
        port_of(to) == standard_port(to) && port_of(first) == standard_port(first);
    return same_port || standard_both;
}

RemoteImageFetch::RemoteImageFetch(const QUrl& url, Done done, QObject* parent)
    : QObject(parent), first_(url), done_(std::move(done)) {}

// The socket has no parent, so a fetch destroyed mid-connection still closes it and schedules its
// deletion.
RemoteImageFetch::~RemoteImageFetch() {
    drop_socket();
}

void RemoteImageFetch::start() {
    assert_ui_thread("RemoteImageFetch::start");
    connect_to(first_);
}

// Once done_ is empty, any later answer() returns without calling it.
void RemoteImageFetch::cancel() {
    done_ = nullptr;
    drop_socket();
    deleteLater();
}

void RemoteImageFetch::connect_to(const QUrl& url) {
    current_ = url;
    reply_ = std::make_unique<RemoteImageReply>(k_remote_image_max_bytes);
    if (is_https(url)) {
        auto* tls = new QSslSocket;
        socket_ = tls;
        tls->setReadBufferSize(k_remote_image_read_chunk);
        tls->connectToHostEncrypted(url.host(), static_cast<quint16>(port_of(url)));
    } else {
        socket_ = new QTcpSocket;
        socket_->setReadBufferSize(k_remote_image_read_chunk);
        socket_->connectToHost(url.host(), static_cast<quint16>(port_of(url)));
    }
    // Written now, sent once connected (after the handshake for https).
    socket_->write(request_for(url));
    connect(socket_, &QTcpSocket::readyRead, this, [this] { on_ready_read(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { on_closed(); });
    // A peer closing the connection is the normal end of a body read up to the close, so it goes
    // through on_closed; any other error fails the fetch.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            on_closed();
        else
            answer(QByteArray());
    });
}

void RemoteImageFetch::on_ready_read() {
    // At most the bounded buffer is waiting; each piece is checked before
    // the next is read, and the event loop runs between two buffers.
    while (socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(k_remote_image_read_chunk);
        if (piece.isEmpty()) break;
        // finish_reply may replace socket_ with a redirect's new socket, so the loop returns
        // instead of reading on.
        const auto state = reply_->feed(piece);
        if (state == RemoteImageReply::State::Done || state == RemoteImageReply::State::Failed) {
            finish_reply();
            return;
        }
    }
}

void RemoteImageFetch::on_closed() {
    // Both disconnected and RemoteHostClosedError can arrive; once the socket is dropped, later
    // calls do nothing.
    if (!socket_) return;
    // Bytes that arrived with the close are still in the buffer.
    on_ready_read();
    // Reading the last bytes may already have finished the reply and dropped the socket.
    if (!socket_) return;
    reply_->closed();
    finish_reply();
}

// A reply that is not Done, whether failed or cut off, gives a null answer, and so does a 200 with
// an empty body.
void RemoteImageFetch::finish_reply() {
    const RemoteImageReply::State state = reply_->state();
    const int status = reply_->status();
    if (state != RemoteImageReply::State::Done) {
        answer(QByteArray());
        return;
    }
    if (status == 200) {
        answer(reply_->body().isEmpty() ? QByteArray() : reply_->body());
        return;
    }
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const QUrl to = current_.resolved(QUrl::fromEncoded(reply_->location(), QUrl::StrictMode));
    if (!redirect || reply_->location().isEmpty() || redirects_ >= k_remote_image_max_redirects ||
        !remote_image_redirect_allowed(first_, current_, to)) {
        answer(QByteArray());
        return;
    }
    // The count is kept across hops, so the limit bounds the whole chain.
    ++redirects_;
    drop_socket();
    connect_to(to);
}

// The socket goes first so no further signal arrives. done_ is set empty explicitly because a
// moved-from std::function is not guaranteed empty. deleteLater is queued before done runs, so the
// object stays valid during the callback and goes after it.
void RemoteImageFetch::answer(const QByteArray& body) {
    drop_socket();
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    deleteLater();
    done(body);
}

// socket_ is cleared and this object's connections are removed before abort, so signals raised by
// abort cannot re-enter on_closed or answer.
void RemoteImageFetch::drop_socket() {
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    // abort() closes the descriptor now, whatever the peer still sends; the
    // object goes once the signal that may be running on it returns.
    socket->abort();
    socket->deleteLater();
}

}  // namespace qv::plat
