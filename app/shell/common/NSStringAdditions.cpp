/*
 * Turns a byte block into Base64 text, ignoring the length argument.
 */
#include "app/shell/common/NSStringAdditions.h"

QString base64StringFromData(const QByteArray& data, int64_t /*length*/) {
    return QString::fromLatin1(data.toBase64());
}
