// The LAN search is not built yet; until it lands its registration registers
// nothing, so that the module start-up already runs in its final order.

#include "utility/registrations.h"

void register_device_search() {}
