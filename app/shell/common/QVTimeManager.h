#pragma once
// Durations as the players show them: hours, minutes and seconds, each at
// least two digits ("100:00:00" for 360000 s).

#include <QString>
#include <cstdint>

class QVTimeManager {
public:
    static QString SecondConvertTime(uint32_t seconds);
};
