/*
 * Turns an alarm notification's map into a QVPushPayload, taking each key only when its value has
 * the expected type. Anything else leaves that field at its default. Only "sn" separately records
 * whether the key was there at all.
 */
#include "app/shell/notify/push_payload.h"

namespace qv::app {
namespace {

bool isMap(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap;
}
bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

// Accepts the numeric types and text. Text is trimmed first, so " 7 " gives 7 and "7a" gives 0. A
// failed conversion and any other type also give 0.
int channelOf(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double: {
            bool ok = false;
            const int n = v.toInt(&ok);
            return ok ? n : 0;
        }
        case QMetaType::QString: {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            return ok ? n : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

QVPushPayload parsePushPayload(const QVariantMap& payload) {
    QVPushPayload p;
    const QVariant aps = payload.value("aps");
    if (isMap(aps)) {
        const QVariant alert = aps.toMap().value("alert");
        if (isMap(alert)) {
            const QVariant key = alert.toMap().value("loc-key");
            if (isText(key)) p.alertText = key.toString();
        }
    }
    // snPresent is set from the key alone. A present but empty or non-text "sn" leaves sn unset,
    // and decidePush reads that as an unknown device.
    if (payload.contains("sn")) {
        p.snPresent = true;
        const QVariant sn = payload.value("sn");
        if (isText(sn) && !sn.toString().isEmpty()) p.sn = sn.toString();
    }
    p.channel = channelOf(payload.value("channel"));
    return p;
}

}  // namespace qv::app
