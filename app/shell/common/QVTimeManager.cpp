/*
 * Formats a count of seconds as hours:minutes:seconds, with each field zero-padded to two digits,
 * so 3725 gives "01:02:05".
 */
#include "app/shell/common/QVTimeManager.h"

namespace {
QString field(uint32_t v) {
    return v < 10 ? QString("0%1").arg(v) : QString::number(v);
}
}  // namespace

QString QVTimeManager::SecondConvertTime(uint32_t seconds) {
    const uint32_t h = seconds / 3600;
    const uint32_t m = (seconds % 3600) / 60;
    const uint32_t s = seconds % 60;
    return QString("%1:%2:%3").arg(field(h), field(m), field(s));
}
