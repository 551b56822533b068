#include "bas/registry.h"
#include "utility/registrations.h"

// Order: record writer, player, device search, capture; register_device_search registers nothing.
void module_init_utility() {
    register_local_record();
    register_local_playback();
    register_device_search();
    register_local_capture();
}
