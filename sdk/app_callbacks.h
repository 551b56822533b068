#pragma once
// Adapters from an application function and its user pointer to the SDK
// callback an operation takes. None has a strand, so the application's
// function runs at once on the thread that emits: the device session's
// strand for live and remote-playback frames, the local player's thread for
// local frames (the LAN search gives the callback a strand of its own).
//
// The application's records are the SDK's records under their own names,
// byte for byte; each adapter checks that at compile time. A null function
// gives an empty callback, which calls nothing.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bas/callback.h"
#include "utility/frame_data.h"
#include "utility/lan_search_records.h"
#include "utility/playback_frame_info.h"

namespace sdk {

template <class To, class From>
inline constexpr bool same_bytes_v =
    sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>;

// Live frames: (frame, code) to fn(user, frame, unsigned code).
template <class AppFrame>
bas::callback<void(PROTO_FRAME_DATA_*, int)> frame_callback(void (*fn)(void*, AppFrame*, unsigned),
                                                            void* user) {
    static_assert(same_bytes_v<AppFrame, PROTO_FRAME_DATA_>);
    if (!fn) return {};
    return bas::callback<void(PROTO_FRAME_DATA_*, int)>([fn, user](PROTO_FRAME_DATA_* f, int e) {
        fn(user, reinterpret_cast<AppFrame*>(f), static_cast<unsigned>(e));
    });
}

// Remote playback frames: (flag, frame, code). The flag travels as one byte
// through an inner callback, as the playback command hands it on.
template <class AppFrame>
bas::callback<void(bool, PROTO_FRAME_DATA_*, int)> playback_frame_callback(
    void (*fn)(void*, bool, AppFrame*, unsigned), void* user) {
    static_assert(same_bytes_v<AppFrame, PROTO_FRAME_DATA_>);
    if (!fn) return {};
    const bas::callback<void(uint8_t, PROTO_FRAME_DATA_*, int)> inner(
        [fn, user](uint8_t flag, PROTO_FRAME_DATA_* f, int e) {
            fn(user, flag != 0, reinterpret_cast<AppFrame*>(f), static_cast<unsigned>(e));
        });
    return bas::callback<void(bool, PROTO_FRAME_DATA_*, int)>(inner);
}

// Local playback frames.
template <class AppFrame>
bas::callback<void(playback_frame_info_*)> local_frame_callback(void (*fn)(void*, AppFrame*),
                                                                void* user) {
    static_assert(sizeof(AppFrame) == sizeof(playback_frame_info_));
    if (!fn) return {};
    return bas::callback<void(playback_frame_info_*)>(
        [fn, user](playback_frame_info_* f) { fn(user, reinterpret_cast<AppFrame*>(f)); });
}

// LAN search results, handed to the application by value.
template <class AppResult>
bas::callback<void(_DEVICE_SEARCH_RES_INL, int)> lan_search_callback(void (*fn)(void*, AppResult,
                                                                                unsigned),
                                                                     void* user) {
    static_assert(same_bytes_v<AppResult, _DEVICE_SEARCH_RES_INL> &&
                  std::is_trivially_copyable_v<AppResult>);
    if (!fn) return {};
    return bas::callback<void(_DEVICE_SEARCH_RES_INL, int)>(
        [fn, user](_DEVICE_SEARCH_RES_INL r, int e) {
            AppResult copy;
            std::memcpy(static_cast<void*>(&copy), &r, sizeof copy);
            fn(user, copy, static_cast<unsigned>(e));
        });
}

}  // namespace sdk
