#pragma once
// Where a camera can be reached and which connection paths may be tried. A
// plain record without pointers, copied whole wherever it is kept.

#include <cstdint>
#include <cstring>

#include "connect/connect_types.h"
#include "connect/record_text.h"

// Bits of path_mask.
inline constexpr int32_t k_path_direct = 1;
inline constexpr int32_t k_path_nat = 2;
inline constexpr int32_t k_path_relay = 4;
inline constexpr int32_t k_path_all = k_path_direct | k_path_nat | k_path_relay;

// Kinds of connection object a record may select.
inline constexpr int32_t k_device_kind_single = 0;  // older object, one path at a time
inline constexpr int32_t k_device_kind_race = 1;    // races every allowed path

struct connect_endpoint_t {
    char host[50];  // empty: the pair is absent
    uint16_t port;  // host byte order
};

// Indexes of endpoints.
inline constexpr int k_endpoint_direct_1 = 0;
inline constexpr int k_endpoint_direct_2 = 1;
inline constexpr int k_endpoint_nat_1 = 2;
inline constexpr int k_endpoint_nat_2 = 3;
inline constexpr int k_endpoint_relay = 4;
inline constexpr int k_endpoint_count = 5;

struct connect_info_t {
    connect_endpoint_t endpoints[k_endpoint_count];
    char sn[16];     // at most 13 characters
    int32_t policy;  // QVConnectPolicy
    int32_t kind;
    int32_t path_mask;

    // Every byte 0, then all three paths allowed and no address named.
    connect_info_t() {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        path_mask = k_path_all;
    }

    // Terminates every text inside its array.
    void seal() {
        for (connect_endpoint_t& e : endpoints) record_text_seal(e.host);
        record_text_seal(sn);
    }
};
