#pragma once
// Where the live player of an alarm's camera starts ("查看" on the alarm
// alert): the position in the account's device list that a tapped row gives
// the camera, so that swiping goes on from it, and the channel. A camera
// plays channel 0, as from its row; a recorder, whose row would ask for the
// channel, plays the channel a swipe onto it lands on: its first online
// channel, else its first. The alarm's own channel number is not used.

#include "sdk/sdk.h"

namespace qv::tree {

struct PlayerPlace {
    int channel = 0;
    int devCurindex = 0;
};

PlayerPlace autoplay_place(sdk_node_handle device);

}  // namespace qv::tree
