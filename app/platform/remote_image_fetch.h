#pragma once
// One GET of a picture on a connection of its own, on the UI thread: the
// socket reads into a bounded buffer, every piece goes through the reply
// reader (which caps the header and the body as they arrive), and the
// connection is closed the moment the answer is known or the fetch is
// cancelled. Nothing runs on another thread, so a peer that sends without
// end cannot keep a thread busy after the answer.
//
// A redirect is followed only to http or https on the host of the first
// address (see remote_image_redirect_allowed), at most
// k_remote_image_max_redirects times.

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/platform/remote_image_reply.h"

class QTcpSocket;

namespace qv::plat {

// What the socket buffers between two reads: the reader sees every piece of
// this size as it comes, and a fast peer waits on the kernel's buffers.
inline constexpr qint64 k_remote_image_read_chunk = 64 * 1024;

// True when a redirect from current (reached from first) to to may be
// followed: http or https, never from https down to http, on first's host
// and port (or from one scheme's standard port to the other's). Pictures
// redirect within their server; a redirect elsewhere could make the client
// fetch an address on its own network that the platform names.
bool remote_image_redirect_allowed(const QUrl& first, const QUrl& current, const QUrl& to);

class RemoteImageFetch : public QObject {
public:
    // body is null on any failure.
    using Done = std::function<void(const QByteArray& body)>;

    // done runs once on the UI thread after start(), unless cancel() ran;
    // the fetch deletes itself after done or cancel().
    RemoteImageFetch(const QUrl& url, Done done, QObject* parent = nullptr);
    ~RemoteImageFetch() override;

    void start();

    // Closes the connection now; done never runs.
    void cancel();

private:
    void connect_to(const QUrl& url);
    void on_ready_read();
    void on_closed();
    void finish_reply();
    void answer(const QByteArray& body);
    void drop_socket();

    const QUrl first_;
    QUrl current_;
    Done done_;
    int redirects_ = 0;
    QTcpSocket* socket_ = nullptr;  // owned; closed and deleted by drop_socket()
    std::unique_ptr<RemoteImageReply> reply_;
};

}  // namespace qv::plat
