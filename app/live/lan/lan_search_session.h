#pragma once
// The one LAN search of the process (broadcast and multicast), shared by
// every instance of the local-network list. Answers arrive on an SDK thread
// and go to the sink set at start; once a stop has run no answer arrives
// any more.
//
// Threads: opening, starting and closing block in the SDK, so they run on
// one serial queue ("lan-search"), in the order they were asked for from
// whatever thread: a stop asked after a start always runs after it, so
// leaving the list can never leave the search broadcasting. Lock order:
// g_handle_mutex (the handle), then g_sink_mutex (the sink, also taken by
// the SDK's answer thread).

#include <functional>

#include "lan_entry.h"

namespace qv::lan {

using LanSink = std::function<void(const LanEntry& entry)>;

// Queue an open and start of the search (closing one still running); they
// return at once. A failed open leaves no search running.
void request_lan_search_start(LanSink sink);
void request_lan_search_stop();
// Queues a stop behind every earlier request and waits until it has run;
// never on the UI thread.
void stop_lan_search();
bool lan_search_running();

}  // namespace qv::lan
