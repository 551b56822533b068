/*
 * Finds where one JSON object ends in bytes that arrive in pieces, by counting braces and brackets
 * outside strings and escapes, and only then hands the collected bytes to QJsonDocument. feed()
 * may be called with any split of the input, and once it leaves More, every later call returns the
 * same state.
 */
#include "app/platform/remote_notification_payload.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qv::plat {

RemoteNotificationPayload::State RemoteNotificationPayload::malformed() {
    state_ = State::Malformed;
    bytes_.clear();
    return state_;
}

RemoteNotificationPayload::State RemoteNotificationPayload::feed(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size() && state_ == State::More; ++i) {
        const char c = bytes[i];
        // Checked before appending, so bytes_ never exceeds k_max_payload: an object of exactly
        // 65536 bytes fits, and one byte more is malformed.
        if (bytes_.size() >= k_max_payload) return malformed();
        if (!started_) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            if (c != '{') return malformed();
            started_ = true;
        }
        bytes_.append(c);
        if (in_string_) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                in_string_ = false;
            continue;
        }
        if (c == '"') {
            in_string_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if (c == '}' || c == ']') {
            // Depth reaches zero only at the close of the first '{'; a mismatched pair such as
            // "{]" also closes it and is left for the parser to reject.
            if (--depth_ > 0) continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(bytes_, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) return malformed();
            payload_ = doc.object().toVariantMap();
            bytes_.clear();
            state_ = State::Complete;
        }
    }
    return state_;
}

}  // namespace qv::plat
