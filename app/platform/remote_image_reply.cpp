/*
 * Parses one HTTP/1.1 reply incrementally as a state machine. feed hands each piece to read_header
 * until the blank line ending the header is found, then to read_body, which takes bytes by
 * Content-Length, chunk by chunk, or until the close. parse_header fixes status_, location_ and
 * the framing, and any status other than 200 ends the read at the header. head_, line_ and body_
 * are each bounded as they grow. fail clears them all and leaves the reader in Failed, which takes
 * no more bytes, while closed settles whatever state is unfinished when the peer ends the
 * connection.
 */
#include "app/platform/remote_image_reply.h"

#include <QList>
#include <algorithm>
#include <limits>

namespace qv::plat {

namespace {

// The digits of a decimal or hex number, or -1 when it is none or larger
// than limit (which is far below overflow).
qint64 parse_number(QByteArrayView text, int base, qint64 limit) {
    // Checking against limit after each digit keeps value from overflowing, and signs or spaces
    // count as no number. Example: "1f" in base 16 gives 1, then 1*16+15 = 31, while "1x" or an
    // empty text gives -1.
    if (text.isEmpty()) return -1;
    qint64 value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return -1;
        value = value * base + digit;
        if (value > limit) return -1;
    }
    return value;
}

// Takes off one LF, then one CR, so both "abc\r\n" and "abc\n" give "abc".
QByteArrayView chomp(QByteArrayView line) {
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

}  // namespace

// Frees the buffers at once; Failed takes no more bytes, and closed returns it unchanged.
RemoteImageReply::State RemoteImageReply::fail() {
    state_ = State::Failed;
    head_.clear();
    line_.clear();
    body_.clear();
    return state_;
}

RemoteImageReply::State RemoteImageReply::feed(QByteArrayView bytes) {
    // Each step either consumes at least one byte or leaves Header and Body, so the loop ends;
    // bytes still left once Done are ignored.
    while (!bytes.isEmpty() && (state_ == State::Header || state_ == State::Body)) {
        if (state_ == State::Header)
            read_header(bytes);
        else
            read_body(bytes);
    }
    return state_;
}

RemoteImageReply::State RemoteImageReply::closed() {
    // Without a length or chunks, the close marks the body's end; Done and Failed are returned as
    // they are.
    if (state_ == State::Body && framing_ == Framing::UntilClose) {
        state_ = State::Done;
        return state_;
    }
    if (state_ == State::Header || state_ == State::Body) return fail();
    return state_;
}

void RemoteImageReply::read_header(QByteArrayView& bytes) {
    // Search from just before the new bytes for the empty line, so a header
    // in many small pieces is not searched again from its start.
    const qsizetype from = std::max<qsizetype>(0, head_.size() - 3);
    // Only bytes up to the cap are appended, so head_ never grows past
    // k_remote_image_max_header_bytes.
    const qsizetype room = k_remote_image_max_header_bytes - head_.size();
    const qsizetype n = std::min<qsizetype>(bytes.size(), room);
    head_.append(bytes.first(n));
    qsizetype end = -1;
    // The header ends at the first LF preceded by an LF or by CR LF, so bare-LF and CRLF line ends
    // are both accepted.
    for (qsizetype i = from; i < head_.size() && end < 0; ++i) {
        if (head_[i] != '\n') continue;
        if (i >= 1 && head_[i - 1] == '\n') end = i + 1;
        if (i >= 2 && head_[i - 1] == '\r' && head_[i - 2] == '\n') end = i + 1;
    }
    if (end < 0) {
        bytes = bytes.sliced(n);
        // A full head_ without the end fails; a shorter one waits for the next piece.
        if (head_.size() >= k_remote_image_max_header_bytes) fail();
        return;
    }
    // The body's first bytes came with the header.
    const qsizetype used = n - (head_.size() - end);
    // Example: head_ held 100 bytes, a 50-byte piece arrives and the end is found at 120. head_ is
    // now 150, so used = 50 - 30 = 20, and the 30 bytes after the header stay in bytes for the
    // body.
    bytes = bytes.sliced(used);
    head_.truncate(end);
    if (!parse_header(head_)) {
        fail();
        return;
    }
    head_.clear();
    if (status_ != 200) {  // a redirect or a failure: its body is of no use
        state_ = State::Done;
        return;
    }
    // A Content-Length of 0 is complete at once; any other 200 reply waits for body bytes.
    state_ = (framing_ == Framing::Length && length_ == 0) ? State::Done : State::Body;
}

// Lines are cut at each LF, and the list includes the empty line that ended the header.
bool RemoteImageReply::parse_header(QByteArrayView header) {
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> out;
        qsizetype start = 0;
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (header[i] != '\n') continue;
            out.push_back(chomp(header.sliced(start, i + 1 - start)));
            start = i + 1;
        }
        return out;
    }();
    if (lines.isEmpty()) return false;
    // "HTTP/1.1 200 OK"
    const QByteArrayView status_line = lines.front();
    // The status line needs "HTTP/1." plus one version character, a space at 8, three digits at 9
    // to 11, then either its end or a space. "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1 20 OK"
    // fails because "20 " is not a number.
    if (!status_line.startsWith("HTTP/1.") || status_line.size() < 12 || status_line[8] != ' ')
        return false;
    const qint64 code = parse_number(status_line.sliced(9, 3), 10, 999);
    if (code < 100 || (status_line.size() > 12 && status_line[12] != ' ')) return false;
    status_ = static_cast<int>(code);

    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        if (line.isEmpty()) break;
        const qsizetype colon = line.indexOf(':');
        // No name, or a folded continuation line: not a header we trust.
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') return false;
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
        if (name == "content-length") {
            // Any size is read here; one past the cap fails below.
            const qint64 n = parse_number(value, 10, std::numeric_limits<qint64>::max() / 16);
            if (n < 0 || (length >= 0 && length != n)) return false;  // none, or two that differ
            length = n;
        } else if (name == "transfer-encoding") {
            if (value.toLower() != "chunked") return false;  // nothing else was asked for
            chunked = true;
        } else if (name == "location") {
            location_ = value;
        }
    }
    // Framing is set only for 200, the only status whose body is read.
    if (status_ != 200) return true;
    // Chunked wins over any Content-Length; with neither, the body runs until the close, the
    // UntilClose default.
    if (chunked) {
        framing_ = Framing::Chunked;
    } else if (length >= 0) {
        // A declared length over the cap fails before any body byte is taken.
        if (length > max_body_) return false;
        framing_ = Framing::Length;
        length_ = length;
    }
    return true;
}

void RemoteImageReply::read_body(QByteArrayView& bytes) {
    switch (framing_) {
        case Framing::Length: {
            // No more than the bytes still owed is taken, so the part of a piece past the body is
            // dropped below.
            const qint64 n = std::min<qint64>(length_, bytes.size());
            if (!take_body(bytes, n)) return;
            length_ -= n;
            if (length_ == 0) {
                state_ = State::Done;
                bytes = {};  // anything after the body is not ours
            }
            return;
        }
        case Framing::UntilClose:
            // Only the close ends this body, so take_body's cap is its one bound.
            take_body(bytes, bytes.size());
            return;
        case Framing::Chunked:
            read_chunked(bytes);
            return;
    }
}

void RemoteImageReply::read_chunked(QByteArrayView& bytes) {
    // Each call does one step of the cycle: the size line, then the data, then the line end after
    // the data. feed's loop drives the next step.
    switch (chunk_) {
        case ChunkStep::Size: {
            if (!take_line(bytes, k_remote_image_max_chunk_line)) return;
            QByteArrayView size = chomp(line_);
            const qsizetype ext = size.indexOf(';');
            if (ext >= 0) size = size.first(ext);
            size = size.trimmed();
            // The limit one above the cap still tells a too-large size apart from a malformed one.
            // The sum check fails a chunk that would overfill the body, e.g. with a 100-byte cap,
            // 60 bytes taken and a "50" chunk (80 bytes), it fails.
            const qint64 n = parse_number(size, 16, max_body_ + 1);
            line_.clear();
            if (n < 0 || body_.size() + n > max_body_) {
                fail();
                return;
            }
            if (n == 0) {  // the last chunk; trailers are not read
                state_ = State::Done;
                bytes = {};
                return;
            }
            length_ = n;
            chunk_ = ChunkStep::Data;
            return;
        }
        case ChunkStep::Data: {
            const qint64 n = std::min<qint64>(length_, bytes.size());
            if (!take_body(bytes, n)) return;
            length_ -= n;
            if (length_ == 0) chunk_ = ChunkStep::DataEnd;
            return;
        }
        case ChunkStep::DataEnd:
            // A cap of 2 admits only CR LF or a bare LF; a longer line fails in take_line, and a
            // single other byte before LF fails below.
            if (!take_line(bytes, 2)) return;
            if (!chomp(line_).isEmpty()) {
                fail();
                return;
            }
            line_.clear();
            chunk_ = ChunkStep::Size;
            return;
    }
}

bool RemoteImageReply::take_body(QByteArrayView& bytes, qint64 n) {
    // The check comes before the append, so body_ never exceeds max_body_.
    if (body_.size() + n > max_body_) {
        fail();
        return false;
    }
    body_.append(bytes.first(n));
    bytes = bytes.sliced(n);
    return true;
}

// A line split across pieces collects in line_ over several calls, and the cap counts the bytes
// already collected plus the new ones up to and including the LF. It returns false both when more
// bytes are needed and after a failure; callers then just return, and feed stops on Failed.
bool RemoteImageReply::take_line(QByteArrayView& bytes, qint64 cap) {
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype n = lf < 0 ? bytes.size() : lf + 1;
    if (line_.size() + n > cap) {
        fail();
        return false;
    }
    line_.append(bytes.first(n));
    bytes = bytes.sliced(n);
    return lf >= 0;
}

}  // namespace qv::plat
