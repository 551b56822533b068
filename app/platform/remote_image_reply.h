#pragma once
// Reads one HTTP/1.1 reply to a picture request, fed in pieces as they
// arrive from the socket: the status line and header fields, then a 200
// reply's body by its length, chunk by chunk, or up to the close. Every
// size is checked as the bytes come, so a peer that never ends its header or
// its body fails the read after a bounded number of bytes, never after a
// bounded time.
//
// Not thread-safe; one reader per connection.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace qv::plat {

// A picture reply's status line and fields are a few hundred bytes; this
// leaves room for long cookies and proxy fields, and stops an endless header
// long before it costs memory.
inline constexpr qint64 k_remote_image_max_header_bytes = 16 * 1024;
// A chunk-size line is some hex digits and perhaps an extension.
inline constexpr qint64 k_remote_image_max_chunk_line = 1024;

class RemoteImageReply {
public:
    // Header and Body take more bytes; Done and Failed take none.
    enum class State { Header, Body, Done, Failed };

    // max_body: a larger body fails the read.
    explicit RemoteImageReply(qint64 max_body) : max_body_(max_body) {}

    // Takes the next bytes of the connection; the state after them.
    State feed(QByteArrayView bytes);
    // The peer closed: a body read up to the close is complete, anything
    // else unfinished failed.
    State closed();

    State state() const { return state_; }
    // The status code once the header is read (0 before).
    int status() const { return status_; }
    // The "Location" field of the header, raw.
    const QByteArray& location() const { return location_; }
    // The body of a 200 reply once Done.
    const QByteArray& body() const { return body_; }

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd };

    State fail();
    void read_header(QByteArrayView& bytes);
    bool parse_header(QByteArrayView header);
    void read_body(QByteArrayView& bytes);
    void read_chunked(QByteArrayView& bytes);
    // Appends up to n bytes from the front of bytes; false past the cap.
    bool take_body(QByteArrayView& bytes, qint64 n);
    // Collects a line ending in LF into line_; true when complete.
    bool take_line(QByteArrayView& bytes, qint64 cap);

    const qint64 max_body_;
    State state_ = State::Header;
    QByteArray head_;
    int status_ = 0;
    QByteArray location_;
    Framing framing_ = Framing::UntilClose;
    qint64 length_ = 0;  // Length: bytes still to come; Chunked: of this chunk
    ChunkStep chunk_ = ChunkStep::Size;
    QByteArray line_;
    QByteArray body_;
};

}  // namespace qv::plat
