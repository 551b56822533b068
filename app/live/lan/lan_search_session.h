#pragma once
// The one LAN search of the process (broadcast and multicast), shared by
// every instance of the local-network list. Answers arrive on an SDK thread
// and go to the sink set at start; once stop() has returned no answer
// arrives any more.

#include <functional>

#include "lan_entry.h"

namespace qv::lan {

using LanSink = std::function<void(const LanEntry& entry)>;

// Opens and starts the search (closing one still running); blocking, so
// call it off the UI thread. False when the search could not be opened.
bool start_lan_search(LanSink sink);
void stop_lan_search();
bool lan_search_running();

}  // namespace qv::lan
