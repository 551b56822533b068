#pragma once
// Byte counts written in the largest unit that keeps them readable.
#include <QString>
#include <cstdint>

namespace qv::app {

// Below 1024 "%dB"; below 1 MiB "%.1fKB"; below 1 GiB "%.2fMB"; else "%.3fGB".
QString bytesToAvaiUnit(uint64_t count);

}  // namespace qv::app
