#pragma once
// The alarm-area answer: the device's areas, each with its sensors, and
// whether arming is on. The record owns its area array (and through it every
// area and sensor); every copy moves that ownership to the copy, so the
// record travels by value through callbacks and waiters and the last owner
// frees it.

#include <cstdint>

#pragma pack(push, 1)

struct PROTO_SENSOR_ITEM_ {
    int32_t SensorID;
    int32_t SensorType;
};

struct PROTO_AREA_ITEM_ {
    int32_t AreaID;
    char AreaName[260];
    int32_t Emergency;
    // Entries in sensors. The device's count, but never more than the
    // Sensor elements it sent: the count sizes an array, and a reply of
    // many areas each claiming a large count must not make the session
    // allocate far more than the reply itself holds.
    uint32_t SensorNum;
    int32_t Channel;
    PROTO_SENSOR_ITEM_** sensors;
};

struct PROTO_AREA_INFO_RESP_ {
    char Sn[14];
    char DevName[260];
    uint32_t area_count;  // entries in areas, each may be null
    int32_t AreaStarted;  // non-zero: arming is on
    PROTO_AREA_ITEM_** areas;
    // 0 while this copy owns the areas. Changed on the source of a copy,
    // which is why it may change on a const record.
    mutable uint8_t not_owner;

    PROTO_AREA_INFO_RESP_();
    PROTO_AREA_INFO_RESP_(const PROTO_AREA_INFO_RESP_& from);
    PROTO_AREA_INFO_RESP_& operator=(const PROTO_AREA_INFO_RESP_& from);
    ~PROTO_AREA_INFO_RESP_();

    // Frees what this copy owns and zeroes the record.
    void clear();
};

#pragma pack(pop)
