#pragma once
// Base64 text of a byte block (RFC 4648 alphabet, "=" padding).

#include <QByteArray>
#include <QString>
#include <cstdint>

// Encodes the whole of data; length is accepted for the callers' sake and
// does not shorten it.
QString base64StringFromData(const QByteArray& data, int64_t length);
