#pragma once
// The log file a simulated peer of these tests writes, in a fresh temporary
// folder.

#include "support/peer_log.h"

namespace connect_test {

class peer_log : public test_support::peer_log {
public:
    peer_log() : test_support::peer_log("/tmp/qv_connect_XXXXXX", "peer.log") {}
};

}  // namespace connect_test
