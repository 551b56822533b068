/*
 * Holds the one process-wide swipe state behind one mutex; setting, reading and searching each
 * lock it, so no thread sees a search's changes half made.
 */
#include "app/live/player/swipe_position.h"

#include <mutex>

namespace qv::player {
namespace {

std::mutex g_mutex;
swipe_state g_state;

}  // namespace

void set_swipe_position(int position) {
    std::lock_guard lock(g_mutex);
    g_state.position = position;
}

swipe_state current_swipe_state() {
    std::lock_guard lock(g_mutex);
    // A copy is returned, so it does not follow later searches.
    return g_state;
}

swipe_result run_swipe_search(bool next, const swipe_devices& devices, int channel) {
    std::lock_guard lock(g_mutex);
    return next ? swipe_next(devices, g_state, channel) : swipe_previous(devices, g_state, channel);
}

}  // namespace qv::player
