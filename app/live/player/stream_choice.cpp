/*
 * Maps the reachability value to a stream code and whether the cellular label shows; the LAN case
 * reuses the Wi-Fi branch.
 */
#include "app/live/player/stream_choice.h"

namespace qv::player {

stream_choice_t choose_stream(int reachability) {
    switch (reachability) {
        case k_reach_wifi:
            return {k_main_stream, false};
        case k_reach_cellular:
            return {k_sub_stream, true};
        default:
            return {k_sub_stream, false};
    }
}

stream_choice_t choose_stream_for_lan() {
    return choose_stream(k_reach_wifi);
}

}  // namespace qv::player
