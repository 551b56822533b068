// The local record writer, local playback, LAN search and snapshot writer are
// not built yet; until each lands its registration registers nothing, so that
// the module start-up already runs in its final order.

#include "utility/registrations.h"

void register_local_record() {}
void register_local_playback() {}
void register_device_search() {}
void register_local_capture() {}
