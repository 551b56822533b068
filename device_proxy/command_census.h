#pragma once
// A process-wide count of the device commands alive, so that tests can show
// that a session leaves nothing behind once its users have let go.

#include <atomic>
#include <cstdint>

class command_census_t {
public:
    command_census_t() { count().fetch_add(1, std::memory_order_relaxed); }
    command_census_t(const command_census_t&) : command_census_t() {}
    command_census_t& operator=(const command_census_t&) = default;
    // Released, and read with acquire: whoever sees the count fall also sees
    // everything the command did before it went (its last answers included).
    ~command_census_t() { count().fetch_sub(1, std::memory_order_release); }

    static int64_t alive() { return count().load(std::memory_order_acquire); }

private:
    static std::atomic<int64_t>& count();
};

// Device commands of this module alive now (live video and audio viewers
// and masters, talk, pan-tilt-zoom, alarm areas, record query, playback).
inline int64_t device_commands_alive() {
    return command_census_t::alive();
}
