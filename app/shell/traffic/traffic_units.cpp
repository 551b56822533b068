/*
 * Picks the unit by comparing the count with binary thresholds and prints it with fixed decimals,
 * so 1536 bytes gives "1.5KB".
 */
#include "app/shell/traffic/traffic_units.h"

namespace qv::app {

QString bytesToAvaiUnit(uint64_t count) {
    constexpr uint64_t kKB = 1024;
    constexpr uint64_t kMB = kKB * 1024;
    constexpr uint64_t kGB = kMB * 1024;
    // Below 1024 the int cast loses nothing.
    if (count < kKB) return QString::asprintf("%dB", static_cast<int>(count));
    const double value = static_cast<double>(count);
    if (count < kMB) return QString::asprintf("%.1fKB", value / kKB);
    if (count < kGB) return QString::asprintf("%.2fMB", value / kMB);
    return QString::asprintf("%.3fGB", value / kGB);
}

}  // namespace qv::app
