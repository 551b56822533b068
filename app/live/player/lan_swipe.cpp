/*
 * Works out a swipe for a local-network camera: a multi-channel camera moves through its channels
 * first, and only past its last or first channel does the entry change, always landing on channel
 * 0.
 */
#include "app/live/player/lan_swipe.h"

namespace qv::player {

lan_swipe_result lan_swipe_next(const std::vector<lan_device_entry>& list,
                                const lan_device_entry& current, int channel) {
    const int count = current.channel_count;
    if (count > 1 && channel >= 0 && channel < count - 1) return {-1, channel + 1};
    if (list.empty()) return {-1, 0};
    const int i = lan_entry_index(list, current.sn);
    // A camera missing from the list (-1) or the last entry wraps to entry 0; with 3 entries, i =
    // 2 gives 0.
    const int next = (i < 0 || i >= static_cast<int>(list.size()) - 1) ? 0 : i + 1;
    return {next, 0};
}

lan_swipe_result lan_swipe_previous(const std::vector<lan_device_entry>& list,
                                    const lan_device_entry& current, int channel) {
    const int count = current.channel_count;
    if (count > 1 && channel > 0) return {-1, channel - 1};
    if (list.empty()) return {-1, 0};
    const int i = lan_entry_index(list, current.sn);
    // Not found (-1) or the first entry wraps to the last, e.g. size - 1.
    const int previous = i <= 0 ? static_cast<int>(list.size()) - 1 : i - 1;
    return {previous, 0};
}

}  // namespace qv::player
