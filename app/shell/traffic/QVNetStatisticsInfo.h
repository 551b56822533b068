#pragma once
// One day's row of the traffic table; a new one holds zeros.
#include <cstdint>

namespace qv::app {

struct QVNetStatisticsInfo {
    int64_t net_id = 0;
    int64_t mobile_flow = 0;
    int64_t wifi_flow = 0;
    int64_t year = 0;
    int64_t month = 0;
    int64_t week = 0;
    int64_t weekday = 0;
    int64_t reserve = 0;
};

}  // namespace qv::app
