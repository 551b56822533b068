#pragma once
// Where a swipe on the live player goes: through the channels of the camera
// being played, then to the next (swipe left) or previous (swipe right)
// camera of the session's device list, with wrap-around, skipping cameras
// and channels that are offline.
//
// The search reads the tree through swipe_devices, so it runs against the
// session's nodes in the player and against a table in tests. Its state (the
// position and the two search flags) outlives a player: the next player
// starts from the position its opener sets, with the flags as the last
// search left them.

#include <vector>

namespace qv::player {

struct swipe_channel {
    int number = 0;
    bool online = false;
};

class swipe_devices {
public:
    virtual ~swipe_devices() = default;
    virtual int device_count() const = 0;
    // A camera with channels (a node of type 2).
    virtual bool has_channels(int position) const = 0;
    virtual bool is_online(int position) const = 0;
    // The camera's channels in child order.
    virtual std::vector<swipe_channel> channels(int position) const = 0;
};

struct swipe_state {
    int position = 0;
    bool next_search = false;
    bool previous_search = false;
};

struct swipe_result {
    enum kind_t {
        play,       // connect to the camera at position, channel channel
        stop_here,  // an online camera with channels none of which is online
        no_camera,  // no camera of the list can be played
    };
    kind_t kind = no_camera;
    int position = 0;
    int channel = 0;
};

// channel is the player's current channel number.
swipe_result swipe_next(const swipe_devices& devices, swipe_state& state, int channel);
swipe_result swipe_previous(const swipe_devices& devices, swipe_state& state, int channel);

}  // namespace qv::player
