#pragma once
// Collects one alarm payload from a notification connection as its bytes
// arrive: a JSON object, with nothing but white space before it, at most
// k_max_payload bytes. The object's end is found by its braces (outside
// strings), so a payload that cannot become an object (another first byte,
// bytes that do not parse once the braces close, too many bytes) is known
// as soon as it is seen, rather than leaving the connection waiting for more.
//
// Not thread-safe; one reader per connection.

#include <QByteArray>
#include <QByteArrayView>
#include <QVariantMap>
#include <QtGlobal>

namespace qv::plat {

class RemoteNotificationPayload {
public:
    // A payload larger than this is refused: alarm payloads are a few
    // hundred bytes.
    static constexpr qint64 k_max_payload = 64 * 1024;

    enum class State { More, Complete, Malformed };

    // Takes the next bytes; the state after them. Bytes after a complete
    // object are ignored.
    State feed(QByteArrayView bytes);
    State state() const { return state_; }
    // The object once Complete.
    const QVariantMap& payload() const { return payload_; }

private:
    State malformed();

    State state_ = State::More;
    QByteArray bytes_;
    bool started_ = false;
    int depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    QVariantMap payload_;
};

}  // namespace qv::plat
